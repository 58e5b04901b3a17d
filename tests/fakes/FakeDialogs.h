#pragma once

#include "platform/Dialogs.h"

#include <vector>

namespace pellora::fakes {

// Records every question and answers with `answer`.
class FakeDialogs final : public platform::Dialogs {
public:
    bool confirm(const Question& question) override {
        asked.push_back(question);
        return answer;
    }

    bool answer = true;
    std::vector<Question> asked;
};

}  // namespace pellora::fakes
