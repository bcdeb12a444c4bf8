/*
 * Turns batches of JSON command text into plug-in calls, in arrival order and a slice of time at a
 * go. Text enters through enqueueCommandBatch, which queues a holder and has decodeInto fill it,
 * on a background thread when the text is long. executePending then takes entries from the front
 * holder and passes them through executeEntry to execute, or to refuseEntry when they could not be
 * read. The holder's lock guards what the two threads share; queue_ and startExecutionTime_ have
 * no lock and must stay on one thread.
 */
#include "bridge/PDRCommandQueue.h"

#include <string_view>
#include <vector>

#include "bridge/JSONSerialize.h"
#include "bridge/Log.h"
#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPlugin.h"
#include "bridge/PDRPluginResult.h"
#include "bridge/PDRViewControllerProtocol.h"
#include "bridge/PDRWebViewEngineProtocol.h"
#include "platform/Memory.h"
#include "platform/RunLoop.h"
#include "value/Json.h"
#include "value/Utf.h"

namespace pendra {

namespace {
constexpr const char* kFetchMessagesScript = "pendra.require('pendra/exec').nativeFetchMessages()";

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The texts of the entries of a top-level JSON list, found by their brackets and strings alone
// (no depth limit, nothing decoded), or none when the text is not shaped like a list.
std::optional<std::vector<std::string_view>> listEntryTexts(std::string_view text) {
    // Every early return of nullopt means the whole text is rejected, not just the entry at hand.
    // The views point into the caller's text, which must outlive them. For `[1 , "a]"]` the result
    // is `1` and `"a]"`: blanks are trimmed, and the bracket inside the string does not count.
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && isJsonSpace(text[i])) ++i;
    };
    skipSpace();
    if (i >= text.size() || text[i] != '[') return std::nullopt;
    ++i;
    std::vector<std::string_view> entries;
    skipSpace();
    if (i < text.size() && text[i] == ']') {
        ++i;
        skipSpace();
        return i == text.size() ? std::optional(entries) : std::nullopt;
    }
    while (true) {
        skipSpace();
        const std::size_t start = i;
        // Opening and closing brackets are counted without matching their kinds, so `{1]` passes
        // as one entry here; json::read is what later turns it down.
        std::size_t depth = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                for (++i; i < text.size() && text[i] != '"'; ++i) {
                    // Skips the escaped character, so that the quote in `"a\"b"` does not end the
                    // string.
                    if (text[i] == '\\') ++i;
                }
                if (i >= text.size()) return std::nullopt;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                // A closing bracket at depth 0 belongs to the outer list and ends the last entry.
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        if (i >= text.size() || depth != 0) return std::nullopt;
        std::size_t end = i;
        while (end > start && isJsonSpace(text[end - 1])) --end;
        // Catches a missing entry, as in `[1,]` or `[,1]`, where nothing stands between the
        // separators.
        if (end == start) return std::nullopt;
        entries.push_back(text.substr(start, end - start));
        if (text[i] == ']') {
            ++i;
            skipSpace();
            return i == text.size() ? std::optional(entries) : std::nullopt;
        }
        // A stray `}` at depth 0 also ends the scan above; it lands here and rejects the text.
        if (text[i] != ',') return std::nullopt;
        ++i;
    }
}

// The callback id an unreadable entry names, when it starts like a command: a list whose
// first element is a string.
std::optional<std::string> leadingCallbackId(std::string_view entry) {
    // Uses the same bracket scan on the entry itself, so an id can be found even when a later
    // element, such as the arguments, is what cannot be read.
    auto elements = listEntryTexts(entry);
    if (!elements || elements->empty()) return std::nullopt;
    auto id = json::read(elements->front(), json::ReadMode::Fragments);
    if (!id.value || !id.value->isString()) return std::nullopt;
    return id.value->asString();
}

}  // namespace

PDRCommandQueue::PDRCommandQueue(const std::shared_ptr<PDRViewControllerProtocol>& viewController)
    : viewController_(viewController) {}

// Queued batches stay, but commands run after this find no delegate, so they reach no plug-in and
// get no answer.
void PDRCommandQueue::dispose() { viewController_.reset(); }

// Parses the text as a whole first and goes entry by entry only if that fails. Parsing happens
// outside the lock, which is held just to hand the result over. Text that is unusable altogether
// still leaves an empty batch marked as decoded, so executePending drops it instead of waiting on
// it.
void PDRCommandQueue::decodeInto(BatchHolder& holder, const std::string& text) {
    std::optional<Value> decoded = pdr_JSONObject(text);
    Array batch;
    std::map<std::size_t, RefusedEntry> refused;
    if (decoded && decoded->isArray()) {
        batch = std::move(decoded->asArray());
    } else if (decoded) {
        // A dictionary decodes fine but holds no entries; it must not hold up later batches.
        logLine("ERROR: Command batch is not a JSON list; it was ignored.");
    } else if (auto entries = listEntryTexts(text)) {
        // One bad entry (too deep, bad text) must not cost its neighbours their commands.
        batch.reserve(entries->size());
        for (std::string_view entry : *entries) {
            auto read = json::read(entry, json::ReadMode::Fragments);
            if (read.value) {
                batch.push_back(std::move(*read.value));
            } else {
                // The index is taken before the placeholder is pushed, so both refer to the same
                // slot. With the second of three entries bad, the batch is value, null, value and
                // refused has key 1.
                refused.emplace(batch.size(), RefusedEntry{leadingCallbackId(entry), read.error});
                batch.push_back(Value());
            }
        }
    }
    std::lock_guard lock(holder.lock);
    holder.batch = std::move(batch);
    holder.refused = std::move(refused);
    holder.decoded = true;
}

void PDRCommandQueue::enqueueCommandBatch(const std::string& batchJSON) {
    if (batchJSON.empty()) return;
    auto holder = std::make_shared<BatchHolder>();
    // Queued before it is decoded, so a short batch that arrives later cannot overtake a long one
    // still in the background.
    queue_.push_back(holder);
    // 4095 UTF-16 units are decoded right here, 4096 go to the background. In the first case the
    // caller must still call executePending; in the second the block below arranges it.
    if (utf::utf16Length(batchJSON) <= kBackgroundDecodeThreshold) {
        decodeInto(*holder, batchJSON);
        return;
    }
    std::weak_ptr<PDRCommandQueue> weakSelf = weak_from_this();
    // The block owns the holder and a copy of the text, and decodeInto is static, so decoding does
    // not depend on the queue being alive. The queue is reached again only on the main loop, and
    // only if it still exists.
    platform::backgroundQueue().runInBackground([holder, weakSelf, text = batchJSON] {
        decodeInto(*holder, text);
        platform::mainRunLoop().dispatchMain([weakSelf] {
            if (auto self = weakSelf.lock()) self->executePending();
        });
    });
}

void PDRCommandQueue::fetchCommandsFromJs() {
    auto controller = viewController_.lock();
    auto engine = controller ? controller->webViewEngine() : nullptr;
    if (!engine) return;
    std::weak_ptr<PDRCommandQueue> weakSelf = weak_from_this();
    engine->evaluateJavaScript(
        kFetchMessagesScript,
        [weakSelf](const Value& result, const std::optional<std::string>& error) {
            auto self = weakSelf.lock();
            // A failed evaluation or a result that is not text is dropped without a log line. An
            // empty string adds no batch, yet the pass below still runs whatever was waiting.
            if (!self || error || !result.isString()) return;
            self->enqueueCommandBatch(result.asString());
            self->executePending();
        });
}

void PDRCommandQueue::executePending() {
    // The start time doubles as the "running" mark, so a plug-in that causes a nested call does
    // not start a second pass inside the first; what it queued is picked up by the loop below.
    if (startExecutionTime_ > 0) return;
    auto& loop = platform::mainRunLoop();
    startExecutionTime_ = loop.now();
    // Whatever escapes a command, the pass is over: a pass left marked as running would make
    // every later call return at once.
    struct EndOfPass {
        double& startExecutionTime;
        ~EndOfPass() { startExecutionTime = 0; }
    } endOfPass{startExecutionTime_};
    while (!queue_.empty()) {
        // This shared reference keeps the holder and its mutex alive when the queue entry is
        // popped while the lock is held.
        std::shared_ptr<BatchHolder> holder = queue_.front();
        Value entry;
        std::optional<RefusedEntry> refused;
        bool consumed;
        {
            std::lock_guard lock(holder->lock);
            // Later batches wait too, even if they are already decoded, which keeps arrival order.
            // The background block starts a new pass when this one is ready.
            if (!holder->decoded) break;  // still being decoded: its turn comes when it is done
            if (holder->next >= holder->batch.size()) {
                queue_.pop_front();
                continue;
            }
            if (!holder->refused.empty()) {
                if (auto it = holder->refused.find(holder->next); it != holder->refused.end()) {
                    refused = std::move(it->second);
                }
            }
            // The entry is moved out and `next` advanced before anything runs, so an entry is not
            // run twice even if its command throws. The lock is released before the plug-in is
            // called.
            entry = std::move(holder->batch[holder->next++]);
            consumed = holder->next >= holder->batch.size();
        }
        if (consumed) {
            // Popped before its last entry runs, so pendingBatchCount no longer includes this
            // batch during that command.
            queue_.pop_front();
            // A large batch leaves much freed memory behind; give it back once it is done.
            if (holder->batch.size() >= kLargeBatchEntries) {
                // The last entry has already been moved to a local, so emptying the batch does not
                // touch it.
                holder->batch = Array();
                platform::releaseFreeMemory();
            }
        }
        if (refused) {
            refuseEntry(*refused);
        } else {
            executeEntry(std::move(entry));
        }
        // Checked after an entry has run, so a pass that finds a readable batch makes progress
        // however slow the command is. If one takes 10 ms against the budget of 8 ms and more
        // batches wait, the rest moves to a later turn of the main loop. Returning clears the
        // running mark, so that later pass is not turned away.
        if (!queue_.empty() && loop.now() - startExecutionTime_ > kExecutionBudgetSeconds) {
            std::weak_ptr<PDRCommandQueue> weakSelf = weak_from_this();
            loop.dispatchMain([weakSelf] {
                if (auto self = weakSelf.lock()) self->executePending();
            });
            return;
        }
    }
}

// Reading the entry's shape and running it fail separately: a bad shape ends with a log line,
// while a command that exists is run with its exceptions caught. Both names are present after
// commandFromJson succeeds, so className can be dereferenced in the handlers.
void PDRCommandQueue::executeEntry(Value&& entry) {
    std::string why;
    auto command = PDRInvokedUrlCommand::commandFromJson(std::move(entry), &why);
    if (!command) {
        logLine("ERROR: Malformed command entry ignored: " + why + ".");
        return;
    }
    // A subclass's execute may throw as well; the next entry still runs.
    try {
        execute(*command);
    } catch (const std::exception& e) {
        logLine("ERROR: Command for '" + logExcerpt(*command->className()) +
                "' failed: " + logExcerpt(e.what()));
    } catch (...) {
        logLine("ERROR: Command for '" + logExcerpt(*command->className()) + "' failed.");
    }
}

namespace {

// The page's callback would wait forever for a command that was refused: it hears of the
// refusal with the status that names it.
void answerRefusal(const std::shared_ptr<PDRCommandDelegate>& delegate,
                   const std::optional<std::string>& callbackId, unsigned status,
                   const std::string& message) {
    // A missing id or the id "INVALID" means there is no callback to answer.
    if (!delegate || !callbackId || *callbackId == "INVALID") return;
    delegate->sendPluginResult(PDRPluginResult::resultWithStatusMessageAsString(status, message),
                               callbackId);
}

void answerRefusal(const std::shared_ptr<PDRCommandDelegate>& delegate,
                   const PDRInvokedUrlCommand& command, unsigned status) {
    answerRefusal(delegate, command.callbackId(), status, PDRPluginResult::statusText(status));
}

}  // namespace

void PDRCommandQueue::refuseEntry(const RefusedEntry& refused) {
    logLine("ERROR: Malformed command entry ignored: " + logExcerpt(refused.why) + ".");
    auto controller = viewController_.lock();
    // The reader's own error text goes to the page as the message, with the JSON status. Without a
    // controller the refusal is only logged.
    answerRefusal(controller ? controller->commandDelegate() : nullptr, refused.callbackId,
                  PDRCommandStatus_JSON_EXCEPTION, refused.why);
}

// Finds the plug-in through the delegate, looks the action up in its table and calls it on the
// current thread. The steps that fail before the call log the reason, and those after the name
// check also answer the page with a status of their own.
bool PDRCommandQueue::execute(const PDRInvokedUrlCommand& command) {
    // Entries from JSON have both names by now; a command built directly through the public
    // constructor may lack them.
    if (!command.className() || !command.methodName()) {
        logLine("ERROR: Classname and/or methodName not found for command.");
        return false;
    }
    const std::string& className = *command.className();
    auto controller = viewController_.lock();
    auto delegate = controller ? controller->commandDelegate() : nullptr;
    std::shared_ptr<PDRPlugin> plugin;
    // Creating the plug-in runs its constructor and pluginInitialize, which may throw.
    try {
        plugin = delegate ? delegate->getCommandInstance(className) : nullptr;
    } catch (const std::exception& e) {
        logLine("ERROR: Plugin '" + logExcerpt(className) +
                "' could not be created: " + logExcerpt(e.what()));
        answerRefusal(delegate, command, PDRCommandStatus_INSTANTIATION_EXCEPTION);
        return false;
    } catch (...) {
        logLine("ERROR: Plugin '" + logExcerpt(className) + "' could not be created.");
        answerRefusal(delegate, command, PDRCommandStatus_INSTANTIATION_EXCEPTION);
        return false;
    }
    if (!plugin) {
        logLine("ERROR: Plugin '" + logExcerpt(className) +
                "' not found, or is not a PDRPlugin. Check your plugin mapping in config.xml.");
        answerRefusal(delegate, command, PDRCommandStatus_CLASS_NOT_FOUND_EXCEPTION);
        return false;
    }

    auto& loop = platform::mainRunLoop();
    double started = loop.now() * 1000.0;
    // The colon is for the log messages; the lookup below uses the bare action name.
    std::string methodName = *command.methodName() + ":";
    bool called = false;
    if (const ActionTable::Action* action = plugin->actions().find(*command.methodName())) {
        // Set before the call, so an action that throws still counts as called and the result is
        // true.
        called = true;
        // Nothing a plug-in throws may stop the queue: the next command still runs.
        try {
            (*action)(*plugin, command);
        } catch (const std::exception& e) {
            logLine("ERROR: Plugin '" + logExcerpt(className) + "' threw from '" +
                    logExcerpt(methodName) + "': " + logExcerpt(e.what()));
        } catch (...) {
            logLine("ERROR: Plugin '" + logExcerpt(className) + "' threw from '" +
                    logExcerpt(methodName) + "'.");
        }
    } else {
        logLine("ERROR: Method '" + logExcerpt(methodName) + "' not defined in Plugin '" +
                logExcerpt(className) + "'");
        answerRefusal(delegate, command, PDRCommandStatus_INVALID_ACTION);
    }
    // Covers an action that threw as well. The clock is in seconds, hence the factor 1000: 0.0125
    // s becomes 12.5 ms, above the limit of 10 ms, and is reported.
    double elapsed = loop.now() * 1000.0 - started;
    if (elapsed > kSlowActionMilliseconds) {
        logLine(formatString("THREAD WARNING: ['%s'] took '%f' ms. Plugin should use a background "
                             "thread.",
                             logExcerpt(className).c_str(), elapsed));
    }
    return called;
}

}  // namespace pendra
