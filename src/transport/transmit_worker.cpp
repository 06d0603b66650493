#include "transport/transmit_worker.h"

#include <cstring>

#include "codec/bst_frame.h"
#include "codec/n183_sentence.h"
#include "codec/n2k_codec.h"
#include "transport/serial_link.h"

namespace corvane {

namespace {

// Content bytes of one BST message: id, length, up to 236 data bytes; or the
// converted form of an NMEA 2000 message.
constexpr size_t kMessageAreaSize = 2 + sizeof(BstMessage::data);
static_assert(kMessageAreaSize >= N2K_BST_MAX_LENGTH);

// Lays out one record in the transmit buffer; returns the pause that is to
// follow it. Records that announce more bytes than they hold are dropped.
uint32_t EncodeRecord(const BstMessage& m, uint8_t* area, TransmitBuffer& out,
                      PostSendDelayFn postSendDelay) {
  if (m.length > sizeof m.data) return 0;
  area[0] = static_cast<uint8_t>(m.id);
  area[1] = static_cast<uint8_t>(m.length);
  std::memcpy(area + 2, m.data, m.length);
  EncodeBstFrame(out, area, m.length + 2);
  return postSendDelay ? postSendDelay(m) : 0;
}

void EncodeRecord(const N2kMessage& m, uint8_t* area, TransmitBuffer& out) {
  uint32_t length = 0;
  if (ConvertN2kToBst(m, area, length) == RC_OK) EncodeBstFrame(out, area, length);
}

void EncodeRecord(const N183Sentence& s, TransmitBuffer& out) {
  if (s.length > sizeof s.text) return;
  EncodeN183Sentence(s.text, out, s.length);
}

// Installs the worker's wake event in the three transmit queues for as long
// as it lives.
class TransmitWake {
 public:
  explicit TransmitWake(TransmitQueues queues)
      : queues_(queues), event_(platform::Event::Create(false, false)) {
    Install(event_.get());
  }
  ~TransmitWake() { Install(nullptr); }
  platform::Event* Get() const { return event_.get(); }

 private:
  void Install(platform::Event* event) {
    queues_.bst.SetPushEvent(event);
    queues_.n2k.SetPushEvent(event);
    queues_.n183.SetPushEvent(event);
  }
  TransmitQueues queues_;
  std::unique_ptr<platform::Event> event_;
};

}  // namespace

void RunTransmitWorker(SerialLink& link, std::atomic<bool>& keepRunning) {
  platform::Event& stop = *link.workers.stopEvent;
  platform::SerialDevice& port = *link.portHandle;
  const uint32_t baudRate = link.baudRate;
  TransmitBuffer& out = link.transmitBuffer;
  const TransmitQueues queues = link.queues.Transmit();
  TransmitWake wake(queues);
  uint8_t area[kMessageAreaSize];

  while (keepRunning.load(std::memory_order_relaxed)) {
    out.Reset();
    uint32_t delay = 0;

    if (queues.bst.IsEmpty() && queues.n2k.IsEmpty() && queues.n183.IsEmpty()) {
      // Nothing to send: sleep until a record is queued or the stop comes.
      // Every Push onto a transmit queue sets the wake event, and it is set
      // before the queue's lock is let go, so no record is missed between
      // the look at the queues and the wait. Without a wake event, fall
      // back to looking every millisecond.
      if (wake.Get()) {
        const platform::WaitResult woke = platform::WaitAny(stop, wake.Get(), platform::kInfinite);
        if (woke == platform::WaitResult::kObject0) keepRunning = false;
        // A wait that fails returns at once: pause instead of spinning.
        if (woke == platform::WaitResult::kFailed) platform::SleepMs(1);
      } else {
        platform::SleepMs(1);
      }
      continue;
    }

    // Exactly one record, from the first queue that holds one. The record
    // counts as pending from before it leaves its queue until its pause is
    // over.
    link.workers.txBusy = true;
    BstMessage bst;
    N2kMessage n2k;
    N183Sentence sentence;
    bool command = false;
    if (!queues.bst.IsEmpty()) {
      if (queues.bst.Pop(bst) == RC_OK) {
        delay = EncodeRecord(bst, area, out, link.postSendDelay);
        command = IsCommand(bst);
      }
    } else if (!queues.n2k.IsEmpty()) {
      if (queues.n2k.Pop(n2k) == RC_OK) {
        EncodeRecord(n2k, area, out);
        command = IsCommand(n2k);
      }
    } else if (!queues.n183.IsEmpty()) {
      if (queues.n183.Pop(sentence) == RC_OK) {
        EncodeRecord(sentence, out);
        command = IsCommand(sentence);
      }
    }

    if (!out.empty) {
      link.txLoading.Update(out.count, baudRate, link.Now());
      link.txLog.LogBlock(out.data, out.count);
      // A failed or short write is counted, neither reported nor retried.
      const platform::IoResult written = port.Write(out.data, out.count, &stop);
      link.counters.writes.Add();
      link.counters.bytesSent.Add(written.count);
      if (written.status != platform::IoStatus::kOk || written.count < out.count) {
        link.counters.writesFailed.Add();
        // A command cut short or not written (the device failed, or the
        // port is being closed) never reaches the gateway.
        if (command) link.queues.commandsUnsent.fetch_add(1, std::memory_order_relaxed);
      }
      if (written.status == platform::IoStatus::kStopped) keepRunning = false;
    }

    // The gateway is given time to act on a command before the next message
    // reaches it. A stop cuts the pause short.
    if (delay != 0 && platform::WaitOne(stop, delay) == platform::WaitResult::kObject0)
      keepRunning = false;
    link.workers.txBusy = false;
  }
}

}  // namespace corvane
