// The receive path of an instance after its bytes were read: deframing,
// sentence assembly, the armoured sentences, and filing into the queues.
// Runs only on the instance's receive worker thread.
#pragma once

#include <cstdint>

#include "codec/n183_sentence.h"

namespace corvane {

struct CommsInstance;

// Handles a sentence that `sentences` has just completed: an armoured
// sentence (it begins "!PQVZB") is de-armoured and dispatched as a BST
// message of origin ORIGIN_ARMOURED_SENTENCE (or dropped when it has no
// payload field); any other sentence goes onto n183RxQueue.
void HandleReceivedSentence(CommsInstance& instance, const N183_Deserialise& sentences);

// Feeds one received byte through the instance's BST deserialiser and, when
// it lies outside any frame, its NMEA 0183 deserialiser; completed frames go
// to DispatchBstMessage, completed sentences to HandleReceivedSentence.
void ProcessReceivedByte(CommsInstance& instance, uint8_t b);

}  // namespace corvane
