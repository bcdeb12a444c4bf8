// bare-webkit: the smallest GTK 4 + WebKitGTK 6.0 program that shows a page, the baseline the
// desktop benchmarks compare the shell with. It prints what it measures as JSON lines on
// standard output.
//
//   bare-webkit URL [--until load|result] [--data-dir DIR] [--screen WxH]
//               [--answer-when-idle] [--unique-scripts]
//
// --until load    on WEBKIT_LOAD_FINISHED, print the times, then the page's time origin, and quit
//                 (cold start)
// --until result  answer the page's "bench" messages (each one evaluates benchNext(body) in the
//                 page) and quit on its first "result" message, which is printed (round trip);
//                 a "mark" message prints {"event":"mark","body":...} at once, so that whoever
//                 runs the program can read its CPU times there
//
// Two options take on one habit of the shell each, to tell what it costs in the round trip:
// --answer-when-idle  evaluate the answer from an idle source of default-idle priority, as the
//                     shell does with an answer sent outside a queue pass
// --unique-scripts    make every answer script a different text, as the shell's callback ids
//                     do, so that the script cache never hits

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <string>

namespace {

struct Options {
    std::string url;
    std::string dataDirectory;
    bool untilResult = false;
    bool answerWhenIdle = false;
    bool uniqueScripts = false;
    int width = 390;
    int height = 844;
};

struct Program {
    Options options;
    GMainLoop* loop = nullptr;
    WebKitWebView* view = nullptr;
    gint64 startMicros = 0;
    gint64 loadFinishedMicros = 0;
    bool finished = false;
    unsigned long long answers = 0;
};

double epochMs(gint64 micros) { return static_cast<double>(micros) / 1000.0; }

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void finish(Program& program) {
    if (program.finished) return;
    program.finished = true;
    g_main_loop_quit(program.loop);
}

std::string jsonOf(JSCValue* value) {
    char* text = jsc_value_to_json(value, 0);
    std::string json = text ? text : "null";
    g_free(text);
    return json;
}

void onEvaluated(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) {
        g_object_unref(value);
    } else {
        std::fprintf(stderr, "bare-webkit: evaluation failed: %s\n",
                     error ? error->message : "unknown error");
        if (error) g_error_free(error);
    }
}

struct Answer {
    Program* program;
    std::string script;
};

void evaluateAnswer(Program& program, const std::string& script) {
    webkit_web_view_evaluate_javascript(program.view, script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, onEvaluated, nullptr);
}

// The native half of one round trip: read the message as the shell does (to JSON) and answer
// with a script that carries it back.
void onBenchMessage(WebKitUserContentManager*, JSCValue* body, gpointer data) {
    auto* program = static_cast<Program*>(data);
    std::string script = "benchNext(" + jsonOf(body) + ")";
    ++program->answers;
    if (program->options.uniqueScripts) {
        script += ';';
        script += std::to_string(program->answers);
    }
    if (!program->options.answerWhenIdle) {
        evaluateAnswer(*program, script);
        return;
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer answer) -> gboolean {
            auto* a = static_cast<Answer*>(answer);
            evaluateAnswer(*a->program, a->script);
            return G_SOURCE_REMOVE;
        },
        new Answer{program, std::move(script)},
        [](gpointer answer) { delete static_cast<Answer*>(answer); });
}

void onResultMessage(WebKitUserContentManager*, JSCValue* body, gpointer data) {
    auto* program = static_cast<Program*>(data);
    printLine("{\"event\":\"result\",\"body\":" + jsonOf(body) + "}");
    finish(*program);
}

void onMarkMessage(WebKitUserContentManager*, JSCValue* body, gpointer) {
    printLine("{\"event\":\"mark\",\"body\":" + jsonOf(body) + "}");
}

void onTimeOrigin(GObject* source, GAsyncResult* result, gpointer data) {
    auto* program = static_cast<Program*>(data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::string page = "null";
    if (value) {
        page = jsonOf(value);
        g_object_unref(value);
    } else if (error) {
        g_error_free(error);
    }
    printLine("{\"event\":\"page-clock\",\"page\":" + page + "}");
    finish(*program);
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* program = static_cast<Program*>(data);
    if (event != WEBKIT_LOAD_FINISHED || program->options.untilResult) return;
    if (program->loadFinishedMicros != 0) return;
    program->loadFinishedMicros = g_get_real_time();
    char times[160];
    std::snprintf(times, sizeof times,
                  "{\"event\":\"load-finished\",\"epochMs\":%.3f,\"sinceMainMs\":%.3f,"
                  "\"mainEpochMs\":%.3f}",
                  epochMs(program->loadFinishedMicros),
                  epochMs(program->loadFinishedMicros - program->startMicros),
                  epochMs(program->startMicros));
    printLine(times);
    // Afterwards, so as not to delay the line: where the page's own clock started.
    static constexpr char kScript[] =
        "({timeOrigin: performance.timeOrigin, now: performance.now()})";
    webkit_web_view_evaluate_javascript(view, kScript, -1, nullptr, nullptr, nullptr,
                                        onTimeOrigin, program);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    std::fprintf(stderr, "bare-webkit: loading %s failed: %s\n", uri,
                 error ? error->message : "unknown error");
    finish(*static_cast<Program*>(data));
    return FALSE;
}

gboolean onCloseRequest(GtkWindow*, gpointer data) {
    finish(*static_cast<Program*>(data));
    return FALSE;
}

bool parseSize(const char* text, int& width, int& height) {
    return std::sscanf(text, "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--until" && hasValue) {
            const std::string until = argv[++i];
            if (until != "load" && until != "result") return false;
            options.untilResult = until == "result";
        } else if (arg == "--answer-when-idle") {
            options.answerWhenIdle = true;
        } else if (arg == "--unique-scripts") {
            options.uniqueScripts = true;
        } else if (arg == "--data-dir" && hasValue) {
            options.dataDirectory = argv[++i];
        } else if (arg == "--screen" && hasValue) {
            if (!parseSize(argv[++i], options.width, options.height)) return false;
        } else if (!arg.starts_with("--") && options.url.empty()) {
            options.url = arg;
        } else {
            return false;
        }
    }
    return !options.url.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Program program;
    program.startMicros = g_get_real_time();
    if (!parseOptions(argc, argv, program.options)) {
        std::fprintf(stderr,
                     "usage: bare-webkit URL [--until load|result] [--data-dir DIR] "
                     "[--screen WxH]\n"
                     "                   [--answer-when-idle] [--unique-scripts]\n");
        return 2;
    }
    gtk_init();
    program.loop = g_main_loop_new(nullptr, FALSE);

    // The same kind of context and session as the shell's: its own context, and stored state
    // under the data folder when one is given.
    WebKitWebContext* context = webkit_web_context_new();
    const std::string& data = program.options.dataDirectory;
    WebKitNetworkSession* session =
        data.empty() ? webkit_network_session_new_ephemeral()
                     : webkit_network_session_new((data + "/Data").c_str(),
                                                  (data + "/Cache").c_str());
    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "allow-file-access-from-file-urls", TRUE, "default-charset", "utf-8",
                 nullptr);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(manager, "bench", nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "result", nullptr);
    webkit_user_content_manager_register_script_message_handler(manager, "mark", nullptr);
    g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(onBenchMessage),
                     &program);
    g_signal_connect(manager, "script-message-received::result", G_CALLBACK(onResultMessage),
                     &program);
    g_signal_connect(manager, "script-message-received::mark", G_CALLBACK(onMarkMessage),
                     nullptr);

    program.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                "network-session", session,
                                                "user-content-manager", manager, "settings",
                                                settings, nullptr));
    g_signal_connect(program.view, "load-changed", G_CALLBACK(onLoadChanged), &program);
    g_signal_connect(program.view, "load-failed", G_CALLBACK(onLoadFailed), &program);

    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "bare-webkit");
    gtk_window_set_default_size(GTK_WINDOW(window), program.options.width,
                                program.options.height);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(program.view));
    g_signal_connect(window, "close-request", G_CALLBACK(onCloseRequest), &program);
    webkit_web_view_load_uri(program.view, program.options.url.c_str());
    gtk_window_present(GTK_WINDOW(window));

    g_main_loop_run(program.loop);

    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(manager);
    g_object_unref(settings);
    g_object_unref(session);
    g_object_unref(context);
    g_main_loop_unref(program.loop);
    return 0;
}
