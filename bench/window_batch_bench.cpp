// A batch run and save in the real window (offscreen): the window shown,
// "批量坐标转换" 1954北京坐标 -> 广州城建坐标, the file converted as picked in
// the open dialog and the result saved as .prn. Prints the median times of a
// few rounds and the longest the window went without handling its events
// during a run (how long a click or a repaint could have had to wait).
//
//   window_batch_bench FILE.prn [ROUNDS]
#include "ui/main_window.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Answers the save dialog with the result file and every question with yes;
// the run itself is started at the file, as after the open dialog.
class BenchPrompts : public ui::Prompts {
public:
    QString savePath;
    QStringList messages;

    void inform(const QString &text) override { messages << text; }
    void informWithDetails(const QString &text, const QString &) override { messages << text; }
    void reportError(const QString &text) override { messages << text; }
    bool askYesNo(const QString &, const QString &) override { return true; }
    std::optional<QString> askText(const QString &, const QString &, const QString &) override {
        return std::nullopt;
    }
    std::optional<ui::FilePick> openFile(const ui::FileDialogSpec &) override {
        return std::nullopt;
    }
    std::optional<ui::FilePick> saveFile(const ui::FileDialogSpec &) override {
        return ui::FilePick{savePath, 0};
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Choose(QComboBox *list, const QString &caption) {
    const int index = list->findText(caption);
    list->setCurrentIndex(index);
    emit list->activated(index);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_batch_bench FILE.prn [ROUNDS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QApplication application(argc, argv);
    BenchPrompts prompts;
    prompts.savePath = path + QStringLiteral(".window.prn");
    ui::TForm1 window(prompts);
    window.show();
    QCoreApplication::processEvents();
    window.ModeButtons[1]->click();
    Choose(window.SourceSystemList, QStringLiteral("1954北京坐标"));
    Choose(window.TargetSystemList, QStringLiteral("广州城建坐标"));
    QCoreApplication::processEvents();

    // Fires whenever the window lets its events run.
    QElapsedTimer sinceEvents;
    qint64 longestWait = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sinceEvents.isValid()) {
            longestWait = std::max(longestWait, sinceEvents.elapsed());
        }
        sinceEvents.restart();
    });

    std::vector<double> runs;
    std::vector<double> saves;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        sinceEvents.invalidate();
        probe.start();
        clock.start();
        window.Controller().ConvertBatchFileAt(path, 0);
        runs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        probe.stop();
        clock.restart();
        window.Controller().SaveBatchResult();
        saves.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        QFile::remove(prompts.savePath);
    }
    if (!prompts.messages.isEmpty()) {
        std::fprintf(stderr, "window_batch_bench: %s\n", qPrintable(prompts.messages.join('\n')));
        return 1;
    }
    std::printf("run:  %.3f s (median of %d)\n", Median(runs), rounds);
    std::printf("save: %.3f s\n", Median(saves));
    std::printf("longest the window went without handling events during a run: %lld ms\n",
                static_cast<long long>(longestWait));
    std::printf("caption at the end: %s\n", qPrintable(window.ModeFrame->title()));
    return 0;
}
