/*
 * Installs a callback that answers message requests from a queue instead of a dialog. Each request
 * is recorded first; one with only OK is answered at once, while a question takes the front
 * answer, runs its side action and returns its result. A question without a usable answer falls
 * back to Cancel or No and is counted, so that a test can check for it.
 */
#include "support/scripted_responder.h"

namespace korva::test {

using namespace korva::widgets;

namespace {

bool offers(MessageButtons buttons, int result)
{
    switch (buttons) {
    case MessageButtons::Ok: return result == kResultOk;
    case MessageButtons::YesNo: return result == kResultYes || result == kResultNo;
    case MessageButtons::YesNoCancel: return result == kResultYes || result == kResultNo || result == kResultCancel;
    }
    return false;
}

int escapeOf(MessageButtons buttons)
{
    return buttons == MessageButtons::YesNoCancel ? kResultCancel
           : buttons == MessageButtons::YesNo     ? kResultNo
                                                  : kResultOk;
}

}  // namespace

ScriptedResponder::ScriptedResponder()
{
    previous_ = setMessageResponder([this](const MessageRequest &r) { return respond(r); });
}

ScriptedResponder::~ScriptedResponder()
{
    // The installed callback captures this, so it has to be replaced before the members go.
    setMessageResponder(std::move(previous_));
}

void ScriptedResponder::answer(int result, std::function<void()> meanwhile)
{
    answers_.push_back({result, std::move(meanwhile)});
}

QStringList ScriptedResponder::texts() const
{
    QStringList r;
    for (const auto &q : requests_) r << q.text;
    return r;
}

QString ScriptedResponder::lastText() const
{
    return requests_.empty() ? QString() : requests_.back().text;
}

void ScriptedResponder::clear()
{
    answers_.clear();
    requests_.clear();
    unanswered_ = invalid_ = 0;
}

int ScriptedResponder::respond(const MessageRequest &request)
{
    requests_.push_back(request);
    if (request.buttons == MessageButtons::Ok) return kResultOk;
    if (answers_.empty()) {
        ++unanswered_;
        return escapeOf(request.buttons);
    }
    // Taken off the queue before the side action runs, so a question raised inside that action
    // gets the next answer, not this one again.
    const Answer next = answers_.front();
    answers_.pop_front();
    if (next.meanwhile) next.meanwhile();
    const int a = next.result;
    if (!offers(request.buttons, a)) {
        ++invalid_;
        return escapeOf(request.buttons);
    }
    return a;
}

}  // namespace korva::test
