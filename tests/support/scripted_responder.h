#pragma once
// Answers message dialogs from a script instead of showing them, and keeps
// every request, so that a test can drive a window and read what it said.
// Installed for its lifetime; the previous responder comes back afterwards.

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "widgets/messages.h"

namespace korva::test {

class ScriptedResponder {
public:
    ScriptedResponder();
    ~ScriptedResponder();
    ScriptedResponder(const ScriptedResponder &) = delete;
    ScriptedResponder &operator=(const ScriptedResponder &) = delete;

    // The answer to the next question (a dialog with more than an OK button).
    // Dialogs with only OK are answered OK without using the script.
    // `meanwhile` runs while that question is on screen, as another user
    // working at the same time would.
    void answer(int result, std::function<void()> meanwhile = {});
    // Answers left over: a test expecting a question that never came sees them.
    int pendingAnswers() const { return static_cast<int>(answers_.size()); }

    const std::vector<widgets::MessageRequest> &requests() const { return requests_; }
    QStringList texts() const;
    QString lastText() const;
    // Questions that found no scripted answer (they got their escape answer),
    // and answers that named a button the dialog did not have.
    int unanswered() const { return unanswered_; }
    int invalidAnswers() const { return invalid_; }
    void clear();

private:
    int respond(const widgets::MessageRequest &request);

    widgets::MessageResponder previous_;
    struct Answer {
        int result;
        std::function<void()> meanwhile;
    };
    std::deque<Answer> answers_;
    std::vector<widgets::MessageRequest> requests_;
    int unanswered_ = 0;
    int invalid_ = 0;
};

}  // namespace korva::test
