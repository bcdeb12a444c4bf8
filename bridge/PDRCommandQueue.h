#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "value/Value.h"

namespace pendra {

class PDRInvokedUrlCommand;
class PDRViewControllerProtocol;

// Turns command traffic from the web application into calls on plug-in actions, in arrival
// order, on the main thread, a time budget at a time.
class PDRCommandQueue : public std::enable_shared_from_this<PDRCommandQueue> {
public:
    // Texts of this many UTF-16 units or fewer are decoded on the calling thread.
    static constexpr std::size_t kBackgroundDecodeThreshold = 4095;
    static constexpr double kExecutionBudgetSeconds = 0.008;
    static constexpr double kSlowActionMilliseconds = 10.0;
    // Batches of this many entries or more hand their memory back when consumed.
    static constexpr std::size_t kLargeBatchEntries = 10000;

    explicit PDRCommandQueue(const std::shared_ptr<PDRViewControllerProtocol>& viewController);

    void dispose();
    [[nodiscard]] bool currentlyExecuting() const { return startExecutionTime_ > 0; }

    // Appends a batch (JSON text of a list of command entries); runs nothing by itself.
    void enqueueCommandBatch(const std::string& batchJSON);
    // Asks the web application for the commands it queued and runs them.
    void fetchCommandsFromJs();
    // Runs queued commands until the queue is empty, a batch is still being decoded, or the
    // budget is spent. A call made while a pass runs returns at once.
    void executePending();
    // Dispatches one command; true when the action was found and called.
    virtual bool execute(const PDRInvokedUrlCommand& command);
    virtual ~PDRCommandQueue() = default;

    // Batches waiting, decoded or not (for tests and diagnostics).
    [[nodiscard]] std::size_t pendingBatchCount() const { return queue_.size(); }

private:
    // Empty while its batch is being decoded; then holds the batch, consumed from `next`.
    // An entry of a batch that could not be read as a whole and that could not be read alone
    // either; the others of its batch still run.
    struct RefusedEntry {
        std::optional<std::string> callbackId;
        std::string why;
    };
    struct BatchHolder {
        std::mutex lock;
        bool decoded = false;
        Array batch;
        std::size_t next = 0;
        std::map<std::size_t, RefusedEntry> refused;  // by index into batch
    };

    static void decodeInto(BatchHolder& holder, const std::string& text);
    void executeEntry(Value&& entry);
    void refuseEntry(const RefusedEntry& refused);

    std::weak_ptr<PDRViewControllerProtocol> viewController_;
    std::deque<std::shared_ptr<BatchHolder>> queue_;
    double startExecutionTime_ = 0;
};

}  // namespace pendra
