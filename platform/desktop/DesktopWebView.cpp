#include "platform/desktop/DesktopWebView.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopJSCValue.h"
#include "platform/desktop/DesktopMediaServer.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/DesktopProcessPool.h"
#include "platform/desktop/DesktopSchemeTask.h"
#include "platform/desktop/DesktopWindow.h"
#include "value/Utf.h"

namespace pendra::desktop {

namespace {

constexpr const char* kViewKey = "pendra-desktop-web-view";
constexpr guint kMaxMinimumFontSize = 1000;
// How long a load waits for its view to get a size before it starts anyway.
constexpr guint kMaxSizeWaitMilliseconds = 1500;

// The web view whose page asks for a new window, while the UI delegate answers.
DesktopWebView* answeringOpener = nullptr;

class OpenerScope {
public:
    explicit OpenerScope(DesktopWebView* opener)
        : previous_(std::exchange(answeringOpener, opener)) {}
    ~OpenerScope() { answeringOpener = previous_; }
    OpenerScope(const OpenerScope&) = delete;
    OpenerScope& operator=(const OpenerScope&) = delete;

private:
    DesktopWebView* previous_;
};

std::string orEmpty(const char* text) { return text ? text : ""; }

platform::NavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return platform::NavigationType::LinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return platform::NavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return platform::NavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return platform::NavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return platform::NavigationType::FormResubmitted;
        default:
            return platform::NavigationType::Other;
    }
}

// Where the page's clicks and form submissions happen: a script of a world of its own, in
// every frame, tells the view before WebKit asks about the navigation that may follow (both go
// the same way from the web process, in order). The page cannot post to that world's handler.
constexpr const char* kGestureWorld = "pendra-gestures";
constexpr const char* kGestureHandler = "pendraGesture";
constexpr const char* kGestureScript = R"JS((() => {
    const inMainFrame = window === window.top;
    const tell = () => window.webkit.messageHandlers.pendraGesture.postMessage(inMainFrame);
    addEventListener('click', tell, true);
    addEventListener('submit', tell, true);
})();)JS";

// Whether a link or form the user activated loads the top-level document: its target names
// the frame (none or "_self": the frame of the click; "_top", or "_parent" from the top: the
// top); a frame's own name is not the top. Unknown without a gesture seen.
std::optional<bool> topLevelByGesture(WebKitNavigationAction* action,
                                      std::optional<bool> gestureInMainFrame) {
    const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    if (!gestureInMainFrame || !webkit_navigation_action_is_user_gesture(action) ||
        (type != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         type != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED)) {
        return std::nullopt;
    }
    const std::string target = orEmpty(webkit_navigation_action_get_frame_name(action));
    if (target.empty() || g_ascii_strcasecmp(target.c_str(), "_self") == 0) {
        return *gestureInMainFrame;
    }
    if (g_ascii_strcasecmp(target.c_str(), "_top") == 0) return true;
    if (g_ascii_strcasecmp(target.c_str(), "_parent") == 0 && *gestureInMainFrame) return true;
    return false;
}

// WebKitGTK does not tell, when it asks, which frame a navigation targets: the action carries
// no frame and no target name for an iframe's load, and a web process extension only sees the
// request after the decision. A load this web view started itself (a step through the history
// and a reload it was asked for included), a server redirect while the top document's load is
// still provisional, the first load of a new window and a link or form the user activated in
// the top document (or aimed at it) are known to load a top-level document; for any other,
// such as a script setting the top document's location, the main document is reported as not
// known (empty), so a frame's load is never taken for a top-level one. Such a load that turns
// out to be the top document's is asked about again, as top-level, when its response arrives.
platform::NavigationAction navigationActionOf(WebKitNavigationAction* action, bool newWindow,
                                              bool knownTopLevel) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    platform::NavigationAction result;
    result.request.url = orEmpty(webkit_uri_request_get_uri(request));
    if (const char* method = webkit_uri_request_get_http_method(request)) {
        result.request.httpMethod = method;
    }
    if (knownTopLevel) {
        result.request.mainDocumentURL = result.request.url;
        result.mainDocumentURL = result.request.url;
    }
    result.navigationType = navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
    result.hasTargetFrame = !newWindow;
    // Only told apart from a new window; the UI delegate asks no more of it.
    result.targetFrameIsMainFrame = !newWindow;
    return result;
}

// Whether going from one URL to the other only moves within the document: the same URL but
// for the fragment, which the target has.
bool sameDocument(const std::string& from, const std::string& to) {
    const auto fragment = to.find('#');
    if (fragment == std::string::npos) return false;
    return from.substr(0, from.find('#')) == to.substr(0, fragment);
}

// What an allowed response is for: shown, saved (WebKit's default for an attachment) or, when
// its type cannot be shown, dropped. WebKit's own default does the same.
enum class ResponseUse { Show, Download, Ignore };

ResponseUse responseUseOf(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers =
        response ? webkit_uri_response_get_http_headers(response) : nullptr;
    char* disposition = nullptr;
    if (headers && soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
        const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
        g_free(disposition);
        if (attachment) return ResponseUse::Download;
    }
    return webkit_response_policy_decision_is_mime_type_supported(decision) ? ResponseUse::Show
                                                                            : ResponseUse::Ignore;
}

// A policy decision handed to the navigation delegate: used or ignored exactly once, and
// ignored when the delegate drops it undecided. The view hears the answer before WebKit does.
class PendingDecision {
public:
    PendingDecision(WebKitPolicyDecision* decision, std::function<void(bool)> onDecided,
                    ResponseUse allowed = ResponseUse::Show)
        : decision_(WEBKIT_POLICY_DECISION(g_object_ref(decision))),
          onDecided_(std::move(onDecided)),
          allowed_(allowed) {}
    ~PendingDecision() {
        decide(false);
        g_object_unref(decision_);
    }
    PendingDecision(const PendingDecision&) = delete;
    PendingDecision& operator=(const PendingDecision&) = delete;

    void decide(bool allow) {
        if (decided_) return;
        decided_ = true;
        if (onDecided_) onDecided_(allow);
        if (allow && allowed_ == ResponseUse::Show) {
            webkit_policy_decision_use(decision_);
        } else if (allow && allowed_ == ResponseUse::Download) {
            webkit_policy_decision_download(decision_);
        } else {
            webkit_policy_decision_ignore(decision_);
        }
    }

private:
    WebKitPolicyDecision* decision_;
    std::function<void(bool)> onDecided_;
    ResponseUse allowed_;
    bool decided_ = false;
};

// A script dialog handed to the UI delegate: answered and closed exactly once, and closed with
// the cancelling answer when the delegate drops it unanswered.
class PendingDialog {
public:
    PendingDialog(WebKitWebView* view, WebKitScriptDialog* dialog)
        : view_(view), dialog_(webkit_script_dialog_ref(dialog)) {}
    ~PendingDialog() {
        close();
        webkit_script_dialog_unref(dialog_);
    }
    PendingDialog(const PendingDialog&) = delete;
    PendingDialog& operator=(const PendingDialog&) = delete;

    void confirm(bool confirmed) {
        if (closed_) return;
        webkit_script_dialog_confirm_set_confirmed(dialog_, confirmed ? TRUE : FALSE);
        close();
    }
    void answer(const std::optional<std::string>& text) {
        if (closed_) return;
        if (text) webkit_script_dialog_prompt_set_text(dialog_, text->c_str());
        close();
    }
    // WebKit cannot take the close while it still emits the dialog's signal (a delegate that
    // answers at once), so the close waits for the next turn. The web view is kept until then:
    // closing completes the dialog on it.
    void close() {
        if (closed_) return;
        closed_ = true;
        struct Closing {
            WebKitWebView* view;
            WebKitScriptDialog* dialog;
        };
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                webkit_script_dialog_close(static_cast<Closing*>(data)->dialog);
                return G_SOURCE_REMOVE;
            },
            new Closing{WEBKIT_WEB_VIEW(g_object_ref(view_)), webkit_script_dialog_ref(dialog_)},
            [](gpointer data) {
                auto* closing = static_cast<Closing*>(data);
                webkit_script_dialog_unref(closing->dialog);
                g_object_unref(closing->view);
                delete closing;
            });
    }

private:
    WebKitWebView* view_;
    WebKitScriptDialog* dialog_;
    bool closed_ = false;
};

struct Evaluation {
    platform::WebView::EvaluationCompletion completion;
    // Expires with the view: its evaluations then end in an error, whatever WebKit answers.
    std::weak_ptr<void> view;
};

void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (evaluation->view.expired()) {
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        if (evaluation->completion) {
            evaluation->completion(Value(), std::string("The web view was closed."));
        }
        return;
    }
    if (!value) {
        const std::string message =
            error && error->message ? error->message : "The script could not be evaluated.";
        if (error) g_error_free(error);
        if (evaluation->completion) evaluation->completion(Value(), message);
        return;
    }
    const Value converted = valueFromJSCValue(value);
    g_object_unref(value);
    if (evaluation->completion) evaluation->completion(converted, std::nullopt);
}

}  // namespace

struct DesktopWebView::Native : platform::UserContentController::Observer,
                                std::enable_shared_from_this<DesktopWebView::Native> {
    explicit Native(DesktopWebView& owner) : owner(owner) {}

    DesktopWebView& owner;
    std::shared_ptr<DesktopProcessPool> pool;
    // The opener this view was made related to, while answering its new-window request.
    DesktopWebView* relatedTo = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* manager = nullptr;
    WebKitSettings* settings = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    // The default user agent with the configuration's application name.
    std::string applicationUserAgent;
    std::map<std::string, gulong> messageHandlers;
    std::size_t syncedScripts = 0;

    // Navigation ids: a load call's id waits here until WebKit starts that load, claimed in
    // order by the navigation decisions that follow; loads the page starts itself get a new
    // id when they start. A step through the history or a reload the view was asked for is
    // claimed only by a decision of that kind, so a frame's load asked about meanwhile does
    // not pass for it.
    enum class Expected { AnyLoad, HistoryStep, Reload };
    struct PendingLoad {
        platform::NavigationId id = 0;
        bool asked = false;
        Expected expected = Expected::AnyLoad;
    };
    static constexpr std::size_t kMaxPendingLoads = 16;
    std::deque<PendingLoad> pendingLoads;
    platform::NavigationId lastNavigation = 0;
    platform::NavigationId current = 0;
    bool navigationOpen = false;
    // From a load's start until it commits or fails: the main frame's provisional load, whose
    // server redirects WebKit asks about again. WebKit does not say whose redirect it asks
    // about: a frame of the page being left that is redirected meanwhile passes for the top
    // document too.
    bool mainFrameProvisional = false;
    // Whether the main frame's provisional load was decided on as top-level. One that was not
    // (a script setting the top document's location) starts unreported: the delegate is asked
    // again, as for a top-level load, when its response arrives, and hears of the load only
    // once it allows it. Held while that decision is out.
    enum class Held { No, UntilResponse, Asked };
    Held held = Held::No;
    // Top-level decisions allowed whose load has not started yet. A load that starts claims
    // one: WebKit names no URL at the start of a load the page began (the view's URL is still
    // the page's), and a main-frame load starts right after its decision. A step within one
    // document starts no load: one known beforehand (a fragment) is not counted.
    std::size_t topLevelDecided = 0;
    // A new window's view, made for the page that opened it, until WebKit asks about its first
    // load: the window's own page, top-level.
    bool awaitingOpenedPage = false;
    bool processTerminated = false;
    // Until a first document commits, the view shows WebKit's empty initial page, which the
    // app's user scripts never reach: scripts evaluated there run against nothing.
    bool documentCommitted = false;
    bool inspectorShown = false;

    // Loads wait for the view's first size, so a page's first script sees its viewport.
    std::vector<std::function<void()>> waitingLoads;
    guint sizeTick = 0;
    guint sizeTimeout = 0;
    bool sized = false;
    // The loopback origin's prefix for this view's app-scheme media, while routed.
    std::string mediaPrefix;

    void userContentControllerDidChange(platform::UserContentController&) override {
        syncUserContent();
    }

    // Keeps the owner alive through a callback that may drop its last reference.
    [[nodiscard]] std::shared_ptr<platform::View> keepOwner() const {
        return owner.weak_from_this().lock();
    }

    platform::NavigationId beginLoad(Expected expected = Expected::AnyLoad) {
        const platform::NavigationId id = ++lastNavigation;
        pendingLoads.push_back(PendingLoad{id, false, expected});
        if (pendingLoads.size() > kMaxPendingLoads) pendingLoads.pop_front();
        if (desktopOptions().inspector && !inspectorShown) {
            inspectorShown = true;
            webkit_web_inspector_show(webkit_web_view_get_inspector(view));
        }
        return id;
    }

    platform::NavigationId claimPendingLoad(WebKitNavigationType type) {
        for (auto& load : pendingLoads) {
            if (load.asked) continue;
            if (load.expected == Expected::HistoryStep &&
                type != WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
                continue;
            }
            if (load.expected == Expected::Reload && type != WEBKIT_NAVIGATION_TYPE_RELOAD &&
                type != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) {
                continue;
            }
            load.asked = true;
            return load.id;
        }
        return 0;
    }

    void forgetPendingLoad(platform::NavigationId id) {
        std::erase_if(pendingLoads, [id](const PendingLoad& load) { return load.id == id; });
    }

    // The id of the load that starts: the first one decided on (those before it were
    // replaced), or a new one for a load the page started.
    platform::NavigationId startedLoad() {
        for (auto it = pendingLoads.begin(); it != pendingLoads.end(); ++it) {
            if (!it->asked) continue;
            const platform::NavigationId id = it->id;
            pendingLoads.erase(pendingLoads.begin(), std::next(it));
            return id;
        }
        return ++lastNavigation;
    }

    void rememberTopLevelDecided(const platform::NavigationAction& action) {
        if (action.navigationType != platform::NavigationType::Reload &&
            action.request.httpMethod == "GET" &&
            sameDocument(orEmpty(webkit_web_view_get_uri(view)), action.request.url)) {
            return;
        }
        ++topLevelDecided;
    }

    // A held load that WebKit goes on with undecided (a page from the back-forward cache has
    // no response to decide on) is reported as it was before, without the late decision.
    void releaseHeldStart() {
        if (held != Held::UntilResponse) return;
        held = Held::No;
        if (auto delegate = owner.navigationDelegate()) {
            delegate->didStartProvisionalNavigation(owner, current);
        }
    }

    // What a script message handler's signal connection carries.
    struct MessageRoute {
        std::weak_ptr<Native> native;
        std::string name;
    };

    void syncUserContent();
    void failOpenNavigation(bool committed, int code, const std::string& message);
    void whenSized(std::function<void()> load);
    void runWaitingLoads();
    void routeMedia();
    static gboolean onSizeTick(GtkWidget*, GdkFrameClock*, gpointer data);
    static gboolean onSizeTimeout(gpointer data);

    // The frame of the page's last click or submission, until a navigation claims it.
    std::optional<bool> gestureInMainFrame;

    static void onScriptMessage(WebKitUserContentManager*, JSCValue* body, gpointer data);
    static void onGesture(WebKitUserContentManager*, JSCValue* body, gpointer data);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
    gboolean decideHeldResponse(WebKitResponsePolicyDecision* decision);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                 gpointer data);
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer data);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data);
    static void onClose(WebKitWebView*, gpointer data);
};

void DesktopWebView::Native::syncUserContent() {
    const auto& handlers = owner.userContentController().handlers();
    for (auto it = messageHandlers.begin(); it != messageHandlers.end();) {
        if (handlers.contains(it->first)) {
            ++it;
            continue;
        }
        g_signal_handler_disconnect(manager, it->second);
        webkit_user_content_manager_unregister_script_message_handler(manager, it->first.c_str(),
                                                                      nullptr);
        it = messageHandlers.erase(it);
    }
    for (const auto& [name, handler] : handlers) {
        if (messageHandlers.contains(name)) continue;
        if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str(),
                                                                         nullptr)) {
            platform::systemLog().write("The script message handler \"" + name +
                                        "\" could not be registered.");
            continue;
        }
        const std::string signal = "script-message-received::" + name;
        messageHandlers[name] = g_signal_connect_data(
            manager, signal.c_str(), G_CALLBACK(&Native::onScriptMessage),
            new MessageRoute{weak_from_this(), name},
            [](gpointer route, GClosure*) { delete static_cast<MessageRoute*>(route); },
            GConnectFlags(0));
    }
    const auto& scripts = owner.userContentController().userScripts();
    for (; syncedScripts < scripts.size(); ++syncedScripts) {
        const platform::UserScript& script = scripts[syncedScripts];
        WebKitUserScript* userScript = webkit_user_script_new(
            script.source.c_str(),
            script.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                    : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            script.injectAtDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                         : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
            nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, userScript);
        webkit_user_script_unref(userScript);
    }
}

void DesktopWebView::Native::onScriptMessage(WebKitUserContentManager*, JSCValue* body,
                                             gpointer data) {
    const auto* route = static_cast<const MessageRoute*>(data);
    auto native = route->native.lock();
    auto keep = native ? native->keepOwner() : nullptr;
    if (!keep) return;
    const auto& handlers = native->owner.userContentController().handlers();
    auto it = handlers.find(route->name);
    if (it == handlers.end() || !it->second) return;
    // The handler may remove itself (and so its route) while it runs.
    const auto handler = it->second;
    const std::string name = route->name;
    handler->didReceiveScriptMessage(name, valueFromJSCValue(body));
}

void DesktopWebView::Native::onGesture(WebKitUserContentManager*, JSCValue* body, gpointer data) {
    static_cast<Native*>(data)->gestureInMainFrame = jsc_value_to_boolean(body);
}

gboolean DesktopWebView::Native::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                                WebKitPolicyDecisionType type, gpointer data) {
    auto* native = static_cast<Native*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return native->decideHeldResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    }
    auto keep = native->keepOwner();
    if (!keep) return FALSE;

    WebKitNavigationAction* navigation = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // A redirect continues a load already decided on: it claims no load of the view's own.
    const bool redirect = webkit_navigation_action_is_redirect(navigation);
    const platform::NavigationId load =
        type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !redirect
            ? native->claimPendingLoad(webkit_navigation_action_get_navigation_type(navigation))
            : 0;
    auto delegate = native->owner.navigationDelegate();
    if (!delegate) return FALSE;

    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    const bool byGesture =
        topLevelByGesture(navigation, std::exchange(native->gestureInMainFrame, std::nullopt))
            .value_or(false);
    // A held load's redirects stay unknown: its one top-level decision comes with its response.
    const bool mainFrameRedirect =
        redirect && native->mainFrameProvisional && native->held == Held::No;
    const bool openedPage =
        !newWindow && !redirect && std::exchange(native->awaitingOpenedPage, false);
    const bool knownTopLevel =
        newWindow || load != 0 || byGesture || mainFrameRedirect || openedPage;
    const platform::NavigationAction action =
        navigationActionOf(navigation, newWindow, knownTopLevel);
    // A refused load never starts: its id must not go to the next load the page starts. A
    // redirect and a new window's request start no load of this view's main frame.
    const bool startsLoad = !redirect && !newWindow;
    auto pending = std::make_shared<PendingDecision>(
        decision,
        [weak = native->weak_from_this(), load, action, knownTopLevel, startsLoad](bool allow) {
            auto alive = weak.lock();
            if (!alive) return;
            if (!allow && load != 0) alive->forgetPendingLoad(load);
            if (allow && startsLoad && knownTopLevel) alive->rememberTopLevelDecided(action);
        });
    delegate->decidePolicyForNavigationAction(native->owner, action,
                                              [pending](bool allow) { pending->decide(allow); });
    return TRUE;
}

// The late decision on a held load, at the response to its main resource: the delegate is
// asked as for a top-level navigation to the response's URL. Allowed, the load is reported as
// started and the response goes as WebKit's default would send it; refused, the response is
// dropped, and so is the failure WebKit then reports: the load never started for the delegate.
gboolean DesktopWebView::Native::decideHeldResponse(WebKitResponsePolicyDecision* decision) {
    if (held != Held::UntilResponse ||
        !webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
        return FALSE;
    }
    auto keep = keepOwner();
    if (!keep) return FALSE;
    auto delegate = owner.navigationDelegate();
    if (!delegate) {
        held = Held::No;
        return FALSE;
    }
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
    platform::NavigationAction action;
    action.request.url = orEmpty(webkit_uri_request_get_uri(request));
    if (const char* method = webkit_uri_request_get_http_method(request)) {
        action.request.httpMethod = method;
    }
    action.request.mainDocumentURL = action.request.url;
    action.mainDocumentURL = action.request.url;
    action.navigationType = platform::NavigationType::Other;
    held = Held::Asked;
    auto pending = std::make_shared<PendingDecision>(
        WEBKIT_POLICY_DECISION(decision),
        [weak = weak_from_this(), load = current](bool allow) {
            auto alive = weak.lock();
            auto keep = alive ? alive->keepOwner() : nullptr;
            // A load replaced or stopped meanwhile has ended unreported.
            if (!keep || alive->held != Held::Asked || alive->current != load) return;
            alive->held = Held::No;
            if (!allow) {
                alive->navigationOpen = false;
                return;
            }
            if (auto delegate = alive->owner.navigationDelegate()) {
                delegate->didStartProvisionalNavigation(alive->owner, load);
            }
        },
        responseUseOf(decision));
    delegate->decidePolicyForNavigationAction(owner, action,
                                              [pending](bool allow) { pending->decide(allow); });
    return TRUE;
}

void DesktopWebView::Native::failOpenNavigation(bool committed, int code,
                                                const std::string& message) {
    if (!navigationOpen) return;
    navigationOpen = false;
    // While the delegate is still deciding on it, the load has not started as far as it knows.
    const Held was = std::exchange(held, Held::No);
    if (was == Held::Asked) return;
    auto delegate = owner.navigationDelegate();
    if (!delegate) return;
    // One that fails before its response comes is reported as it was before.
    if (was == Held::UntilResponse) delegate->didStartProvisionalNavigation(owner, current);
    const platform::NavigationError error{code, message};
    if (committed) {
        delegate->didFailNavigation(owner, current, error);
    } else {
        delegate->didFailProvisionalNavigation(owner, current, error);
    }
}

void DesktopWebView::Native::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* native = static_cast<Native*>(data);
    auto keep = native->keepOwner();
    if (!keep) return;
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            // WebKit ends a replaced load before it starts the next; should it ever not, the
            // replaced one still ends exactly once.
            native->failOpenNavigation(false, WEBKIT_NETWORK_ERROR_CANCELLED,
                                       "Load request cancelled");
            native->current = native->startedLoad();
            native->navigationOpen = true;
            native->mainFrameProvisional = true;
            native->processTerminated = false;
            if (native->topLevelDecided == 0) {
                native->held = Held::UntilResponse;
                break;
            }
            --native->topLevelDecided;
            if (auto delegate = native->owner.navigationDelegate()) {
                delegate->didStartProvisionalNavigation(native->owner, native->current);
            }
            break;
        }
        case WEBKIT_LOAD_COMMITTED:
            native->documentCommitted = true;
            native->mainFrameProvisional = false;
            if (native->navigationOpen) native->releaseHeldStart();
            break;
        case WEBKIT_LOAD_FINISHED: {
            native->mainFrameProvisional = false;
            if (!native->navigationOpen) break;
            native->releaseHeldStart();
            native->navigationOpen = false;
            if (auto delegate = native->owner.navigationDelegate()) {
                delegate->didFinishNavigation(native->owner, native->current);
            }
            break;
        }
        default:
            break;
    }
}

gboolean DesktopWebView::Native::onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar*,
                                              GError* error, gpointer data) {
    auto* native = static_cast<Native*>(data);
    auto keep = native->keepOwner();
    if (!keep) return TRUE;
    native->mainFrameProvisional = false;
    native->failOpenNavigation(event == WEBKIT_LOAD_COMMITTED, error ? error->code : 0,
                               error && error->message ? error->message : "The load failed.");
    // The delegate decides what a failure shows; WebKit's own error page would hide that.
    return TRUE;
}

void DesktopWebView::Native::onProcessTerminated(WebKitWebView*,
                                                 WebKitWebProcessTerminationReason reason,
                                                 gpointer data) {
    auto* native = static_cast<Native*>(data);
    auto keep = native->keepOwner();
    if (!keep) return;
    native->processTerminated = true;
    native->mainFrameProvisional = false;
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                          ? "exceeded its memory limit"
                          : "was ended";
    native->failOpenNavigation(true, WEBKIT_NETWORK_ERROR_FAILED,
                               std::string("The web content process ") + why + ".");
    if (auto delegate = native->owner.navigationDelegate()) {
        delegate->webContentProcessDidTerminate(native->owner);
    }
}

gboolean DesktopWebView::Native::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                                gpointer data) {
    auto* native = static_cast<Native*>(data);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // The phone asks nothing before a page is left.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }
    auto keep = native->keepOwner();
    auto delegate = keep ? native->owner.uiDelegate() : nullptr;
    if (!delegate) return FALSE;

    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM &&
        type != WEBKIT_SCRIPT_DIALOG_PROMPT) {
        return FALSE;
    }
    const std::string message = orEmpty(webkit_script_dialog_get_message(dialog));
    auto pending = std::make_shared<PendingDialog>(native->view, dialog);
    switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            delegate->runJavaScriptAlertPanel(native->owner, message,
                                              [pending] { pending->close(); });
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            delegate->runJavaScriptConfirmPanel(
                native->owner, message, [pending](bool confirmed) { pending->confirm(confirmed); });
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            delegate->runJavaScriptTextInputPanel(
                native->owner, message,
                orEmpty(webkit_script_dialog_prompt_get_default_text(dialog)),
                [pending](std::optional<std::string> text) { pending->answer(text); });
            break;
        default:
            break;
    }
    return TRUE;
}

GtkWidget* DesktopWebView::Native::onCreate(WebKitWebView*, WebKitNavigationAction* action,
                                            gpointer data) {
    auto* native = static_cast<Native*>(data);
    auto keep = native->keepOwner();
    auto delegate = keep ? native->owner.uiDelegate() : nullptr;
    if (!delegate) return nullptr;

    std::shared_ptr<platform::WebView> child;
    {
        OpenerScope scope(&native->owner);
        child = delegate->createWebView(native->owner, native->owner.configuration(),
                                        navigationActionOf(action, true, true));
    }
    if (!child) return nullptr;
    auto* desktopChild = dynamic_cast<DesktopWebView*>(child.get());
    if (!desktopChild || desktopChild->native_->relatedTo != &native->owner) {
        platform::systemLog().write(
            "The web view made for a new window does not share the opener's process pool; "
            "the window is not opened.");
        return nullptr;
    }
    // WebKit keeps no reference to the view it is given: someone else must.
    if (child.use_count() <= 1) return nullptr;
    return GTK_WIDGET(desktopChild->native_->view);
}

void DesktopWebView::Native::onClose(WebKitWebView*, gpointer data) {
    auto* native = static_cast<Native*>(data);
    auto keep = native->keepOwner();
    if (!keep) return;
    if (auto delegate = native->owner.uiDelegate()) delegate->webViewDidClose(native->owner);
}

// Size and media -------------------------------------------------------------------------------

// WebKit gives a page the size its view has when the page is made: a load started before the
// window has laid the view out would show the page a 0x0 viewport until a later resize. Without
// a window nothing will lay it out, so loads go at once; a view never shown goes after a while.
void DesktopWebView::Native::whenSized(std::function<void()> load) {
    const bool zeroFrame = owner.frame.width <= 0 || owner.frame.height <= 0;
    if (sized || zeroFrame || !DesktopWindow::keyWindow() ||
        (gtk_widget_get_width(GTK_WIDGET(view)) > 0 && gtk_widget_get_height(GTK_WIDGET(view)) > 0)) {
        sized = true;
        load();
        return;
    }
    waitingLoads.push_back(std::move(load));
    if (!sizeTick) sizeTick = gtk_widget_add_tick_callback(GTK_WIDGET(view), &Native::onSizeTick, this, nullptr);
    if (!sizeTimeout) sizeTimeout = g_timeout_add(kMaxSizeWaitMilliseconds, &Native::onSizeTimeout, this);
}

void DesktopWebView::Native::runWaitingLoads() {
    sized = true;
    if (sizeTick) gtk_widget_remove_tick_callback(GTK_WIDGET(view), sizeTick);
    if (sizeTimeout) g_source_remove(sizeTimeout);
    sizeTick = 0;
    sizeTimeout = 0;
    auto loads = std::exchange(waitingLoads, {});
    for (auto& load : loads) load();
}

gboolean DesktopWebView::Native::onSizeTick(GtkWidget* widget, GdkFrameClock*, gpointer data) {
    auto* native = static_cast<Native*>(data);
    if (gtk_widget_get_width(widget) <= 0 || gtk_widget_get_height(widget) <= 0) {
        return G_SOURCE_CONTINUE;
    }
    native->sizeTick = 0;
    native->runWaitingLoads();
    return G_SOURCE_REMOVE;
}

gboolean DesktopWebView::Native::onSizeTimeout(gpointer data) {
    auto* native = static_cast<Native*>(data);
    native->sizeTimeout = 0;
    native->runWaitingLoads();
    return G_SOURCE_REMOVE;
}

// The media player loads no custom-scheme URL: media elements of app-scheme pages are pointed
// at the loopback origin, where this view's own scheme handler answers. Only the first scheme
// with a handler is routed; the app has one.
void DesktopWebView::Native::routeMedia() {
    for (const auto& [scheme, handler] : owner.configuration().urlSchemeHandlers) {
        if (!handler || platform::webViewHandlesURLScheme(scheme)) continue;
        auto self = std::static_pointer_cast<platform::WebView>(
            std::static_pointer_cast<DesktopWebView>(owner.shared_from_this()));
        mediaPrefix = DesktopMediaServer::shared().addRoute(self, handler, scheme);
        const std::string source = mediaSourceScript(scheme, mediaPrefix);
        if (source.empty()) return;
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
        return;
    }
}

// ----------------------------------------------------------------------------------------------

std::shared_ptr<DesktopWebView> DesktopWebView::create(
    const platform::WebViewConfiguration& configuration) {
    std::shared_ptr<DesktopWebView> view(new DesktopWebView(configuration));
    // Handlers and scripts may be added later, and through any copy of the configuration.
    view->userContentController().addObserver(view->native_);
    view->native_->syncUserContent();
    view->native_->routeMedia();
    return view;
}

DesktopWebView::DesktopWebView(const platform::WebViewConfiguration& configuration)
    : platform::WebView(configuration), native_(std::make_shared<Native>(*this)) {
    Native& native = *native_;
    auto pool = std::dynamic_pointer_cast<DesktopProcessPool>(configuration.processPool);
    DesktopWebView* opener = answeringOpener;
    if (opener && (!pool || pool == opener->native_->pool)) native.relatedTo = opener;
    native.awaitingOpenedPage = native.relatedTo != nullptr;
    native.pool = native.relatedTo ? native.relatedTo->native_->pool
                  : pool           ? pool
                                   : DesktopProcessPool::ephemeralPool();

    native.settings = webkit_settings_new();
    native.applicationUserAgent = orEmpty(webkit_settings_get_user_agent(native.settings));
    if (!configuration.applicationNameForUserAgent.empty()) {
        native.applicationUserAgent += " " + configuration.applicationNameForUserAgent;
    }
    const bool inspector = desktopOptions().inspector;
    g_object_set(native.settings, "user-agent", native.applicationUserAgent.c_str(),
                 "media-playback-allows-inline",
                 static_cast<gboolean>(configuration.allowsInlineMediaPlayback),
                 "media-playback-requires-user-gesture",
                 static_cast<gboolean>(configuration.mediaTypesRequiringUserActionForPlayback !=
                                       platform::MediaTypes::None),
                 // File-mode apps read their own files with XHR and fetch.
                 "allow-file-access-from-file-urls", TRUE,
                 // Console lines on standard output help whoever runs the program.
                 "enable-write-console-messages-to-stdout", TRUE, "enable-developer-extras",
                 static_cast<gboolean>(inspector), "default-charset", "utf-8", nullptr);

    native.manager = webkit_user_content_manager_new();
    if (webkit_user_content_manager_register_script_message_handler(native.manager, kGestureHandler,
                                                                    kGestureWorld)) {
        const std::string signal = std::string("script-message-received::") + kGestureHandler;
        g_signal_connect(native.manager, signal.c_str(), G_CALLBACK(&Native::onGesture), &native);
        WebKitUserScript* gestures = webkit_user_script_new_for_world(
            kGestureScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kGestureWorld, nullptr, nullptr);
        webkit_user_content_manager_add_script(native.manager, gestures);
        webkit_user_script_unref(gestures);
    }
    // WebKit's own autoplay policy (sound only after a gesture) outranks the gesture setting.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
        "autoplay",
        configuration.mediaTypesRequiringUserActionForPlayback == platform::MediaTypes::None
            ? WEBKIT_AUTOPLAY_ALLOW
            : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
        nullptr);
    if (native.relatedTo) {
        native.view = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "related-view", native.relatedTo->native_->view,
            "user-content-manager", native.manager, "settings", native.settings,
            "website-policies", policies, nullptr));
    } else {
        native.view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", native.pool->context(),
                         "network-session", native.pool->networkSession(), "user-content-manager",
                         native.manager, "settings", native.settings, "website-policies",
                         policies, nullptr));
    }
    g_object_unref(policies);
    g_object_ref_sink(native.view);
    g_object_set_data(G_OBJECT(native.view), kViewKey, this);

    for (const auto& [scheme, handler] : configuration.urlSchemeHandlers) {
        if (!handler) continue;
        if (platform::webViewHandlesURLScheme(scheme)) {
            platform::systemLog().write("The web view serves \"" + scheme +
                                        "\" itself; its scheme handler is not used.");
            continue;
        }
        // URLs carry their scheme lower-cased.
        native.pool->registerURLScheme(utf::toLowerAscii(scheme));
        if (handler->isolatesCrossOrigin()) DesktopProcessPool::allowSharedMemory();
    }

    gpointer data = &native;
    g_signal_connect(native.view, "decide-policy", G_CALLBACK(&Native::onDecidePolicy), data);
    g_signal_connect(native.view, "load-changed", G_CALLBACK(&Native::onLoadChanged), data);
    g_signal_connect(native.view, "load-failed", G_CALLBACK(&Native::onLoadFailed), data);
    g_signal_connect(native.view, "web-process-terminated",
                     G_CALLBACK(&Native::onProcessTerminated), data);
    g_signal_connect(native.view, "script-dialog", G_CALLBACK(&Native::onScriptDialog), data);
    g_signal_connect(native.view, "create", G_CALLBACK(&Native::onCreate), data);
    g_signal_connect(native.view, "close", G_CALLBACK(&Native::onClose), data);
}

DesktopWebView::~DesktopWebView() {
    Native& native = *native_;
    // Pending evaluations complete now, with an error.
    g_cancellable_cancel(native.cancellable);
    g_object_unref(native.cancellable);
    if (native.sizeTick) gtk_widget_remove_tick_callback(GTK_WIDGET(native.view), native.sizeTick);
    if (native.sizeTimeout) g_source_remove(native.sizeTimeout);
    if (!native.mediaPrefix.empty()) DesktopMediaServer::shared().removeRoute(native.mediaPrefix);
    g_signal_handlers_disconnect_by_data(native.view, &native);
    g_signal_handlers_disconnect_by_data(native.manager, &native);
    for (const auto& [name, handler] : native.messageHandlers) {
        g_signal_handler_disconnect(native.manager, handler);
    }
    g_object_set_data(G_OBJECT(native.view), kViewKey, nullptr);
    g_object_unref(native.view);
    g_object_unref(native.manager);
    g_object_unref(native.settings);
}

DesktopWebView* DesktopWebView::fromWebKitView(WebKitWebView* view) {
    if (!view) return nullptr;
    return static_cast<DesktopWebView*>(g_object_get_data(G_OBJECT(view), kViewKey));
}

GtkWidget* DesktopWebView::nativeWidget() { return GTK_WIDGET(native_->view); }

void DesktopWebView::startURLSchemeRequest(WebKitURISchemeRequest* request) {
    const std::string scheme =
        utf::toLowerAscii(orEmpty(webkit_uri_scheme_request_get_scheme(request)));
    std::shared_ptr<platform::URLSchemeHandler> handler;
    for (const auto& [name, candidate] : configuration().urlSchemeHandlers) {
        if (candidate && utf::toLowerAscii(name) == scheme) handler = candidate;
    }
    if (!handler) {
        GError* error =
            g_error_new(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL,
                        "This web view has no handler for the scheme \"%s\".", scheme.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto self = std::static_pointer_cast<platform::WebView>(
        std::static_pointer_cast<DesktopWebView>(shared_from_this()));
    auto task = DesktopSchemeTask::create(request, self, handler);
    handler->startURLSchemeTask(*this, task);
}

// Scripts and loads ---------------------------------------------------------------------------

void DesktopWebView::evaluateJavaScript(const std::string& script,
                                        EvaluationCompletion completion) {
    if (!native_->documentCommitted) {
        platform::mainRunLoop().dispatchMain([completion = std::move(completion)] {
            if (completion) {
                completion(Value(), std::string("No page has loaded yet; the script was not run."));
            }
        });
        return;
    }
    webkit_web_view_evaluate_javascript(
        native_->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
        native_->cancellable, onEvaluated, new Evaluation{std::move(completion), native_});
}

void DesktopWebView::scrollPageToTop() {
    evaluateJavaScript("window.scrollTo({top: 0, behavior: 'smooth'})", nullptr);
}

platform::NavigationId DesktopWebView::loadRequest(const platform::URLRequest& request) {
    const platform::NavigationId navigation = native_->beginLoad();
    native_->whenSized([view = native_->view, url = request.url] {
        WebKitURIRequest* uriRequest = webkit_uri_request_new(url.c_str());
        webkit_web_view_load_request(view, uriRequest);
        g_object_unref(uriRequest);
    });
    return navigation;
}

platform::NavigationId DesktopWebView::loadFileURL(const std::string& fileURL,
                                                   const std::string& readAccessURL) {
    (void)readAccessURL;
    const platform::NavigationId navigation = native_->beginLoad();
    native_->whenSized(
        [view = native_->view, fileURL] { webkit_web_view_load_uri(view, fileURL.c_str()); });
    return navigation;
}

platform::NavigationId DesktopWebView::loadHTMLString(const std::string& html,
                                                      const std::string& baseURL) {
    const platform::NavigationId navigation = native_->beginLoad();
    native_->whenSized([view = native_->view, html, baseURL] {
        webkit_web_view_load_html(view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    });
    return navigation;
}

// Steps and reloads asked for here are the view's own top-level loads; one WebKit will not
// make (nothing to go back to, nothing shown) expects no decision.
void DesktopWebView::reload() {
    if (!webkit_web_view_get_uri(native_->view)) return;
    native_->beginLoad(Native::Expected::Reload);
    webkit_web_view_reload(native_->view);
}

void DesktopWebView::stopLoading() {
    // A load still waiting for the view's size is stopped before it starts.
    native_->waitingLoads.clear();
    webkit_web_view_stop_loading(native_->view);
}

void DesktopWebView::goBack() {
    if (!webkit_web_view_can_go_back(native_->view)) return;
    native_->beginLoad(Native::Expected::HistoryStep);
    webkit_web_view_go_back(native_->view);
}

void DesktopWebView::goForward() {
    if (!webkit_web_view_can_go_forward(native_->view)) return;
    native_->beginLoad(Native::Expected::HistoryStep);
    webkit_web_view_go_forward(native_->view);
}

std::string DesktopWebView::URL() const { return orEmpty(webkit_web_view_get_uri(native_->view)); }

std::optional<std::string> DesktopWebView::title() const {
    if (native_->processTerminated) return std::nullopt;
    if (const char* title = webkit_web_view_get_title(native_->view)) return std::string(title);
    // A page without a title of its own has the empty one.
    if (webkit_web_view_get_uri(native_->view)) return std::string();
    return std::nullopt;
}

bool DesktopWebView::canGoBack() const { return webkit_web_view_can_go_back(native_->view); }

bool DesktopWebView::canGoForward() const { return webkit_web_view_can_go_forward(native_->view); }

// Settings ------------------------------------------------------------------------------------

void DesktopWebView::setCustomUserAgent(const std::optional<std::string>& userAgent) {
    platform::WebView::setCustomUserAgent(userAgent);
    const std::string& applied =
        userAgent && !userAgent->empty() ? *userAgent : native_->applicationUserAgent;
    webkit_settings_set_user_agent(native_->settings, applied.c_str());
}

void DesktopWebView::setAllowsBackForwardNavigationGestures(bool allow) {
    platform::WebView::setAllowsBackForwardNavigationGestures(allow);
    webkit_settings_set_enable_back_forward_navigation_gestures(native_->settings,
                                                                allow ? TRUE : FALSE);
}

void DesktopWebView::setMinimumFontSize(double size) {
    platform::WebView::setMinimumFontSize(size);
    const double pixels =
        std::isfinite(size) ? std::clamp(std::round(size), 0.0, double{kMaxMinimumFontSize}) : 0.0;
    webkit_settings_set_minimum_font_size(native_->settings, static_cast<guint>(pixels));
}

}  // namespace pendra::desktop
