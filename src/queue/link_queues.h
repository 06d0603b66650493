// The six message queues of one link, and the narrow views of them that the
// parts of the library take: the transmit queues (filled by callers and the
// command channel, drained by the transmit worker) and the receive sink
// (filled by the receive worker through the dispatcher, drained by callers).
#pragma once

#include <atomic>
#include <cstdint>

#include "codec/dispatcher.h"
#include "corvane/vcomms.h"
#include "queue/message_queue.h"

namespace corvane {

// Device commands travel through the transmit queues beside the caller's
// records. The command channel marks its records with this value in their
// timestamp, which nothing on the transmit path reads (and the stream write
// exports clear it in the caller's records), so that a command lost before
// it reached the port can be counted.
constexpr uint32_t kCommandMark = 0xC03A0D5Eu;

template <class Record>
bool IsCommand(const Record& record) {
  return record.timestamp == kCommandMark;
}

// The three transmit queues, in the order the transmit worker serves them.
struct TransmitQueues {
  MessageQueue<BstMessage>& bst;     // BST messages to send (caller's and commands)
  MessageQueue<N2kMessage>& n2k;     // NMEA 2000 messages to send
  MessageQueue<N183Sentence>& n183;  // sentences to send (caller's and armoured commands)

  // Records waiting in the three queues.
  uint32_t Size() { return bst.Size() + n2k.Size() + n183.Size(); }
};

// Who is offered each received message before it is filed: the response
// tracker, which answers whether it consumed the message.
struct ReplyHook {
  bool (*offer)(void* context, const ParsedBstMessage& message) = nullptr;
  void* context = nullptr;
};

// The sink through which the receive worker files into the receive queues,
// offering every parsed message to the reply hook first. A full queue drops
// its oldest record.
class ReceiveQueues final : public ReceiveSink {
 public:
  ReceiveQueues(MessageQueue<N2kMessage>& n2k, MessageQueue<BstMessage>& bst,
                MessageQueue<N183Sentence>& n183, ReplyHook hook)
      : n2k_(n2k), bst_(bst), n183_(n183), hook_(hook) {}

  bool Offer(const ParsedBstMessage& message) override {
    return hook_.offer != nullptr && hook_.offer(hook_.context, message);
  }
  void FileN2k(const N2kMessage& message) override { File(n2k_, message, n2kFiled_); }
  void FileBst(const BstMessage& message) override { File(bst_, message, bstFiled_); }
  void FileSentence(const N183Sentence& sentence) override { File(n183_, sentence, n183Filed_); }

  // Within a batch the queues' notifiers are woken once, at its end, and
  // only those of queues that were filed into. Used by one thread.
  void BeginBatch() override { batching_ = true; }
  void EndOfBatch() override {
    batching_ = false;
    Announce(n2k_, n2kFiled_);
    Announce(bst_, bstFiled_);
    Announce(n183_, n183Filed_);
  }

 private:
  template <class Record>
  void File(MessageQueue<Record>& queue, const Record& record, bool& filed) {
    if (!batching_) {
      queue.Push(record);
      return;
    }
    queue.PushQuietly(record);
    filed = true;
  }
  template <class Record>
  static void Announce(MessageQueue<Record>& queue, bool& filed) {
    if (filed) queue.Announce();
    filed = false;
  }

  MessageQueue<N2kMessage>& n2k_;
  MessageQueue<BstMessage>& bst_;
  MessageQueue<N183Sentence>& n183_;
  ReplyHook hook_;
  bool batching_ = false;
  bool n2kFiled_ = false;
  bool bstFiled_ = false;
  bool n183Filed_ = false;
};

// The six queues of one link, declared (and so built) in this order and torn
// down in the reverse order.
struct LinkQueues {
  MessageQueue<N2kMessage> n2kRxQueue;     // NMEA 2000 messages received
  MessageQueue<N2kMessage> n2kTxQueue;     // NMEA 2000 messages to send
  MessageQueue<BstMessage> bstRxQueue;     // BST messages received
  MessageQueue<BstMessage> bstTxQueue;     // BST messages to send (caller's and commands)
  MessageQueue<N183Sentence> n183RxQueue;  // NMEA 0183 sentences received
  MessageQueue<N183Sentence> n183TxQueue;  // sentences to send (caller's and armoured commands)

  // Commands that left a transmit queue without reaching the port: flushed,
  // overwritten in a full queue, or not written by the transmit worker.
  std::atomic<uint64_t> commandsUnsent{0};

  LinkQueues() {
    bstTxQueue.CountDiscarded(IsCommand<BstMessage>, &commandsUnsent);
    n2kTxQueue.CountDiscarded(IsCommand<N2kMessage>, &commandsUnsent);
    n183TxQueue.CountDiscarded(IsCommand<N183Sentence>, &commandsUnsent);
  }
  LinkQueues(const LinkQueues&) = delete;
  LinkQueues& operator=(const LinkQueues&) = delete;

  TransmitQueues Transmit() { return {bstTxQueue, n2kTxQueue, n183TxQueue}; }
  ReceiveQueues Receive(ReplyHook hook) {
    return ReceiveQueues(n2kRxQueue, bstRxQueue, n183RxQueue, hook);
  }

  // Empties all six, in declaration order.
  void FlushAll() {
    n2kRxQueue.Flush();
    n2kTxQueue.Flush();
    bstRxQueue.Flush();
    bstTxQueue.Flush();
    n183RxQueue.Flush();
    n183TxQueue.Flush();
  }
};

}  // namespace corvane
