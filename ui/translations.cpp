#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <cstring>
#include <iterator>

namespace ui {
namespace {

struct Text {
    const char *context;
    const char *source;
    const char *chinese;
};

// Qt's source texts (with their "&" marks) and what this program shows.
// Windows in Chinese is what users of the program know, so its wording is
// followed: "文件名" rather than "文件名称", "大小" rather than "体积".
constexpr Text kTexts[] = {
    // The buttons of every box and input box.
    {"QPlatformTheme", "OK", "确定"},
    {"QPlatformTheme", "Cancel", "取消"},
    {"QPlatformTheme", "&Yes", "是(&Y)"},
    {"QPlatformTheme", "&No", "否(&N)"},
    {"QPlatformTheme", "Open", "打开"},
    {"QPlatformTheme", "Save", "保存"},
    {"QPlatformTheme", "Close", "关闭"},
    {"QMessageBox", "Show Details...", "显示详细信息…"},
    {"QMessageBox", "Hide Details...", "隐藏详细信息…"},
    // The open and save dialogs.
    {"QFileDialog", "Look in:", "查找范围："},
    {"QFileDialog", "File &name:", "文件名(&N)："},
    {"QFileDialog", "Files of type:", "文件类型："},
    {"QFileDialog", "&Open", "打开(&O)"},
    {"QFileDialog", "&Save", "保存(&S)"},
    {"QFileDialog", "&Choose", "选择(&C)"},
    {"QFileDialog", "Directory:", "文件夹："},
    {"QFileDialog", "Back", "后退"},
    {"QFileDialog", "Forward", "前进"},
    {"QFileDialog", "Parent Directory", "上一级文件夹"},
    {"QFileDialog", "Create New Folder", "新建文件夹"},
    {"QFileDialog", "List View", "列表"},
    {"QFileDialog", "Detail View", "详细信息"},
    {"QFileDialog", "All Files (*)", "所有文件 (*)"},
    {"QFileSystemModel", "Name", "名称"},
    {"QFileSystemModel", "Size", "大小"},
    {"QFileSystemModel", "Type", "类型"},
    {"QFileSystemModel", "Kind", "类型"},
    {"QFileSystemModel", "Date Modified", "修改日期"},
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
    {"QAbstractFileIconProvider", "File Folder", "文件夹"},
    {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "File", "文件"},
    {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
    {"QAbstractFileIconProvider", "Unknown", "未知"},
    // The context menu of a text field, and of a read-only text.
    {"QLineEdit", "&Undo", "撤消(&U)"},
    {"QLineEdit", "&Redo", "重做(&R)"},
    {"QLineEdit", "Cu&t", "剪切(&T)"},
    {"QLineEdit", "&Copy", "复制(&C)"},
    {"QLineEdit", "&Paste", "粘贴(&P)"},
    {"QLineEdit", "Delete", "删除(&D)"},
    {"QLineEdit", "Select All", "全选(&A)"},
    {"QWidgetTextControl", "&Undo", "撤消(&U)"},
    {"QWidgetTextControl", "&Redo", "重做(&R)"},
    {"QWidgetTextControl", "Cu&t", "剪切(&T)"},
    {"QWidgetTextControl", "&Copy", "复制(&C)"},
    {"QWidgetTextControl", "Copy &Link Location", "复制链接地址(&L)"},
    {"QWidgetTextControl", "&Paste", "粘贴(&P)"},
    {"QWidgetTextControl", "Delete", "删除(&D)"},
    {"QWidgetTextControl", "Select All", "全选(&A)"},
};

bool g_installed = false;
bool g_qtTranslationsFound = false;

} // namespace

QString ProgramTranslator::translate(const char *context, const char *sourceText,
                                     const char * /*disambiguation*/, int /*n*/) const {
    if (context == nullptr || sourceText == nullptr) {
        return {};
    }
    for (const Text &text : kTexts) {
        if (std::strcmp(text.context, context) == 0 && std::strcmp(text.source, sourceText) == 0) {
            return QString::fromUtf8(text.chinese);
        }
    }
    return {};
}

bool InstallChineseTranslations() {
    if (g_installed) {
        return g_qtTranslationsFound;
    }
    auto *application = QCoreApplication::instance();
    Q_ASSERT(application != nullptr);
    // The translator installed last is asked first: Qt's own, then ours over it.
    auto *qtTranslations = new QTranslator(application);
    g_qtTranslationsFound = qtTranslations->load(
        QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (g_qtTranslationsFound) {
        QCoreApplication::installTranslator(qtTranslations);
    } else {
        delete qtTranslations;
    }
    QCoreApplication::installTranslator(new ProgramTranslator(application));
    // The file dialogs name file types in the default locale's language.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    g_installed = true;
    return g_qtTranslationsFound;
}

} // namespace ui
