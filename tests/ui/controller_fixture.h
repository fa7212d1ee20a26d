#pragma once

// What the window tests share: scripted prompts, the system captions, the
// printing of QString values and the names of table rows; for the tests of
// the window's operations, the controller over a form in memory and scripted
// prompts, and a scratch folder whose path holds Chinese characters and
// spaces, as the dialogs hand over.

#include "tests/support/row_name.h"
#include "tests/support/scratch_folder.h"
#include "tests/ui/memory_form.h"
#include "tests/ui/qstring_printer.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/system_captions.h"
#include "ui/action_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace ui::test_support {

/// The whole content of the file at @p path, or "(missing)".
inline std::string Slurp(const QString &path) {
    return ::testing_support::Slurp(QFile::encodeName(path).toStdString());
}

/// A controller over @p Form (a MemoryForm or one derived from it) and
/// scripted prompts, with a scratch folder.
template <class Form = MemoryForm> class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    /// Picks @p source and @p target in the two system lists.
    void Choose(const QString &source, const QString &target) {
        form.SetSystemText(SystemList::Source, source);
        form.SetSystemText(SystemList::Target, target);
    }

    /// The path of @p name in the scratch folder.
    QString PathOf(const QString &name) const { return folder.filePath(name); }

    /// Writes @p bytes to the file @p name of the scratch folder, replacing
    /// it, and returns its path.
    QString Put(const QString &name, const std::string &bytes) const {
        const QString path = PathOf(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/测量 数据 XXXXXX")};
    ScriptedPrompts prompts;
    Form form;
    ActionController controller{prompts, form};
};

} // namespace ui::test_support

namespace ui {

// The window tests name the shared support plainly.
using test_support::MemoryForm;
using test_support::ScriptedPrompts;
using test_support::Slurp;

using test_support::k54;
using test_support::k80;
using test_support::kCJ;
using test_support::kM;
using test_support::kN;

} // namespace ui
