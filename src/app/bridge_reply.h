// The answer to one call of the page's bridge: settled exactly once, from any thread, whatever fails on
// the way. Small answers travel in the envelope {"ok": RESULT}; large ones and lists opened in parts are
// kept in the answer stash and the envelope names their parts ({"fetch": [ID...], "join": "list" |
// "text"}); failures are {"err": TEXT}.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "app/answer_stash.h"
#include "app/dispatcher.h"

namespace trevanto::app {

// An envelope's text, or, when not even that could be made, a fixed text that needs no memory.
struct Envelope {
  std::string text;
  const char* fixed = nullptr;

  const char* c_str() const { return fixed ? fixed : text.c_str(); }
};

inline constexpr const char* kNoAnswerEnvelope = "{\"err\":\"no answer of the back end\"}";
inline constexpr const char* kNotSentEnvelope = "{\"err\":\"the answer of the back end could not be sent\"}";

// The envelope of a command's answer; large answers are put into `stash` for the view `owner`. Never
// throws: what fails on the way becomes an error envelope.
Envelope answer_envelope(std::string json_text, AnswerStash& stash, std::string_view owner) noexcept;
// The envelope of a failure.
Envelope error_envelope(std::string_view error_text) noexcept;

// Where a call's envelope goes (the page's reply, kept elsewhere). Called once, on any thread.
class EnvelopeSink {
 public:
  virtual ~EnvelopeSink() = default;
  virtual void send(Envelope envelope) noexcept = 0;
};

class BridgeReply : public Reply {
 public:
  BridgeReply(std::unique_ptr<EnvelopeSink> sink, std::shared_ptr<AnswerStash> stash, std::string owner);
  // A call dropped unanswered is answered "no answer of the back end".
  ~BridgeReply() override;
  BridgeReply(const BridgeReply&) = delete;
  BridgeReply& operator=(const BridgeReply&) = delete;

  void resolve(std::string json_text) override;
  void reject(std::string error_text) override;
  bool takes_list_parts() const override { return true; }
  // The list's envelope is sent at once; when the stash cannot keep it, the call is answered "the answer
  // of the back end could not be sent" and none is returned.
  std::shared_ptr<ListSink> open_list(std::size_t parts) override;

 private:
  bool claim() noexcept { return !answered_.exchange(true); }

  std::unique_ptr<EnvelopeSink> sink_;
  std::shared_ptr<AnswerStash> stash_;
  std::string owner_;  // the view that asked: only it may fetch a stashed answer
  std::atomic<bool> answered_{false};
};

}  // namespace trevanto::app
