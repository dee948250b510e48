/*
 * Turns the outcome of a command into the one envelope its page receives. resolve(), reject(),
 * open_list() and the destructor each claim() the reply first; whoever comes first sends, and the
 * others do nothing. Errors on the way fall back to fixed texts that need no allocation.
 */
#include "app/bridge_reply.h"

#include "util/json.h"

namespace trevanto::app {

Envelope error_envelope(std::string_view error_text) noexcept {
  try {
    return {"{\"err\":" + json_string(std::string(error_text)) + "}"};
  } catch (...) {
    return {{}, kNotSentEnvelope};
  }
}

namespace {

std::string fetch_envelope(const StashedAnswer& stashed) {
  std::string envelope = "{\"fetch\":[";
  for (std::size_t i = 0; i < stashed.ids.size(); ++i) {
    if (i) envelope += ',';
    envelope += json_string(stashed.ids[i]);
  }
  envelope += stashed.list ? "],\"join\":\"list\"}" : "],\"join\":\"text\"}";
  return envelope;
}

}  // namespace

Envelope answer_envelope(std::string json_text, AnswerStash& stash, std::string_view owner) noexcept {
  try {
    // From 262144 bytes on, the answer goes to the stash and the envelope carries only ids.
    if (json_text.size() < AnswerStash::kThreshold) return {"{\"ok\":" + json_text + "}"};
    return {fetch_envelope(stash.put(json_text, std::string(owner)))};
  } catch (...) {
    // (parts already kept expire unfetched)
  }
  return {{}, kNotSentEnvelope};
}

BridgeReply::BridgeReply(std::unique_ptr<EnvelopeSink> sink, std::shared_ptr<AnswerStash> stash,
                         std::string owner)
    : sink_(std::move(sink)), stash_(std::move(stash)), owner_(std::move(owner)) {}

BridgeReply::~BridgeReply() {
  if (claim()) sink_->send({{}, kNoAnswerEnvelope});
}

void BridgeReply::resolve(std::string json_text) {
  if (claim()) sink_->send(answer_envelope(std::move(json_text), *stash_, owner_));
}

std::shared_ptr<ListSink> BridgeReply::open_list(std::size_t parts) {
  if (!claim()) return nullptr;
  try {
    auto opened = stash_->open_list(parts, owner_);
    Envelope envelope{fetch_envelope(opened.stashed)};
    // Nothing after the send can throw, so the fallback below never becomes a second envelope. If
    // building the envelope throws, the dropped sink marks all parts as lost.
    sink_->send(std::move(envelope));
    return std::move(opened.sink);
  } catch (...) {
    // (parts already kept are lost and expire unfetched)
  }
  sink_->send({{}, kNotSentEnvelope});
  return nullptr;
}

void BridgeReply::reject(std::string error_text) {
  if (claim()) sink_->send(error_envelope(error_text));
}

}  // namespace trevanto::app
