#pragma once

#include "platform/Dialogs.h"

#include <vector>

namespace pellora::fakes {

// Records every question and notice; answers questions with `answer` and text questions with
// `textAnswer`.
class FakeDialogs final : public platform::Dialogs {
public:
    bool confirm(const Question& question) override {
        asked.push_back(question);
        return answer;
    }
    void inform(const Notice& notice) override { notices.push_back(notice); }
    std::optional<QString> askText(const TextQuestion& question) override {
        textAsked.push_back(question);
        return textAnswer;
    }
    QStringList chooseApplications() override {
        ++appChoosers;
        return chosenApps;
    }

    bool answer = true;
    std::optional<QString> textAnswer;
    std::vector<Question> asked;
    std::vector<Notice> notices;
    std::vector<TextQuestion> textAsked;
    QStringList chosenApps;  // what the application chooser returns
    int appChoosers = 0;
};

}  // namespace pellora::fakes
