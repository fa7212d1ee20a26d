#pragma once

#include "ui/prompts.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace ui::test_support {

/// Prompts for tests: answers every question from a script and records every
/// box, so a test asserts the exact texts and never waits on a dialog. A
/// question the script has no answer for fails the test and is cancelled.
class ScriptedPrompts : public Prompts {
public:
    enum class Kind { Inform, Error, YesNo, Text, OpenFile, SaveFile };

    struct Record {
        Kind kind;
        QString title;         ///< for questions and input boxes
        QString text;          ///< message, question or input prompt
        QString preset;        ///< input boxes
        FileDialogSpec dialog; ///< file dialogs
        QString details;       ///< a message's details, if any
    };

    std::vector<Record> asked;
    /// The points of each residual picture shown beside a report, in order.
    std::vector<std::vector<PicturePoint>> pictures;

    std::deque<bool> yesNoAnswers;
    std::deque<std::optional<QString>> textAnswers;
    std::deque<std::optional<FilePick>> fileAnswers;

    /// The texts of the message and error boxes shown, in order.
    QStringList Messages() const {
        QStringList texts;
        for (const Record &record : asked) {
            if (record.kind == Kind::Inform || record.kind == Kind::Error) {
                texts << record.text;
            }
        }
        return texts;
    }
    /// The texts of the error boxes shown, in order.
    QStringList Errors() const {
        QStringList texts;
        for (const Record &record : asked) {
            if (record.kind == Kind::Error) {
                texts << record.text;
            }
        }
        return texts;
    }

    void inform(const QString &text) override {
        asked.push_back({Kind::Inform, {}, text, {}, {}, {}});
    }
    void informWithDetails(const QString &text, const QString &details) override {
        asked.push_back({Kind::Inform, {}, text, {}, {}, details});
    }
    void informWithPicture(const QString &text, const QString &details,
                           const std::vector<PicturePoint> &points) override {
        asked.push_back({Kind::Inform, {}, text, {}, {}, details});
        pictures.push_back(points);
    }
    void reportError(const QString &text) override {
        asked.push_back({Kind::Error, {}, text, {}, {}, {}});
    }
    bool askYesNo(const QString &title, const QString &text) override {
        asked.push_back({Kind::YesNo, title, text, {}, {}, {}});
        return Next(yesNoAnswers, false, text);
    }
    std::optional<QString> askText(const QString &title, const QString &prompt,
                                   const QString &preset) override {
        asked.push_back({Kind::Text, title, prompt, preset, {}, {}});
        return Next(textAnswers, std::optional<QString>(), prompt);
    }
    std::optional<FilePick> openFile(const FileDialogSpec &request) override {
        asked.push_back({Kind::OpenFile, request.title, {}, {}, request, {}});
        return Next(fileAnswers, std::optional<FilePick>(), request.title);
    }
    std::optional<FilePick> saveFile(const FileDialogSpec &request) override {
        asked.push_back({Kind::SaveFile, request.title, {}, {}, request, {}});
        return Next(fileAnswers, std::optional<FilePick>(), request.title);
    }

private:
    template <class T> static T Next(std::deque<T> &answers, T cancel, const QString &question) {
        if (answers.empty()) {
            ADD_FAILURE() << "no scripted answer for: " << question.toStdString();
            return cancel;
        }
        // Swapped rather than moved into a new local: GCC 12 takes a moved
        // std::optional<QString> for "maybe uninitialized".
        std::swap(cancel, answers.front());
        answers.pop_front();
        return cancel;
    }
};

} // namespace ui::test_support
