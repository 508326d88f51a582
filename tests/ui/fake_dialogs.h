// Dialogs that answer from a script and remember what they were asked.
#pragma once

#include "ui/qt/Dialogs.h"

#include <QString>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

namespace fennotra::testing {

struct Box {
    QString text;
    QString caption;
    friend bool operator==(const Box&, const Box&) = default;
};

inline void PrintTo(const Box& box, std::ostream* out) {
    *out << "{\"" << box.text.toStdString() << "\", \"" << box.caption.toStdString() << "\"}";
}

class FakeDialogs final : public ui::Dialogs {
public:
    // Nothing stands for the user cancelling.
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<bool> confirmAnswers;

    std::vector<QString> openedWith; // what each open dialog was pre-filled with
    std::vector<QString> savedIn;    // the folder each save dialog opened in
    int foldersAsked = 0;
    std::vector<Box> questions;
    std::vector<Box> notices;
    std::vector<Box> failures; // the failure display's text and title

    // Run while the dialog is up, to look at the window meanwhile; they may
    // throw, as a failing dialog would.
    std::function<void()> onFolder;
    std::function<void()> onQuestion;
    std::function<void()> onNotice;
    std::function<void(const QString&)> onFailure;

    std::optional<QString> openListFile(QWidget*, const QString& lastPath) override {
        openedWith.push_back(lastPath);
        return next(openAnswers, "open dialog");
    }
    std::optional<QString> saveListFile(QWidget*, const QString& folder) override {
        savedIn.push_back(folder);
        return next(saveAnswers, "save dialog");
    }
    std::optional<QString> chooseFolder(QWidget*) override {
        ++foldersAsked;
        if (onFolder)
            onFolder();
        return next(folderAnswers, "folder chooser");
    }
    bool confirm(QWidget*, const QString& text, const QString& caption) override {
        questions.push_back({text, caption});
        if (onQuestion)
            onQuestion();
        return next(confirmAnswers, "question");
    }
    void notify(QWidget*, const QString& text, const QString& caption) override {
        notices.push_back({text, caption});
        if (onNotice)
            onNotice();
    }

    void showFailure(QWidget*, const QString& text, const QString& title) override {
        failures.push_back({text, title});
        if (onFailure)
            onFailure(text);
    }

private:
    template <typename T> static T next(std::deque<T>& answers, const char* what) {
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return T{};
        }
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

} // namespace fennotra::testing
