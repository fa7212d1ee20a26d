/*
 * Builds the fixed Chinese texts of the main window: the instructions, the about message and the
 * one-line credit. The instructions are collected as a list of items, passed through small helpers
 * that centre or indent them, and joined with line breaks into one plain string. The layout is
 * made of characters alone, so it depends on a view that wraps at kHelpColumns full-width
 * characters, as CreateHelpPage sets up. The author and month constants feed all three texts. The
 * parameters shown are literals and do not follow the values in the controller's store.
 */
#include "ui/help_text.h"

#include <QStringList>

namespace ui {
namespace {

// True for a double click anywhere in the view: TForm1::eventFilter turns it into ToggleHelp.
// HelpText repeats the line at several places, so that it is met while scrolling.
const QString kReminder = QStringLiteral("（双击本说明文本可以退出说明界面）");
const QString kAuthor = QStringLiteral("Tessaro 项目组");
const QString kMonth = QStringLiteral("2026年12月");
const QString kIndent = QStringLiteral("\u3000\u3000");

// Width in half columns: a character below U+0100 takes one, any other
// (Chinese, full-width forms) two.
int HalfColumns(const QString &text) {
    int width = 0;
    for (const QChar c : text) {
        // Counted per UTF-16 unit, so a character outside the basic plane would count four. Signs
        // such as “ and ← lie above U+00FF and count two.
        width += c.unicode() < 0x100 ? 1 : 2;
    }
    return width;
}

// @p text preceded by full-width spaces so that it stands near the middle of
// a line.
QString Centred(const QString &text) {
    // Counted in half columns: half of the spare width goes to the left, and one U+3000 fills two,
    // hence the division by 4. The reminder has 17 wide characters, so 54 - 34 = 20 and it gets 5
    // spaces. Text as wide as the line or wider gets none.
    const int spare = 2 * kHelpColumns - HalfColumns(text);
    return QString(spare > 0 ? spare / 4 : 0, QChar(0x3000)) + text;
}

QString Rule() {
    // Exactly one line long; a longer rule would wrap onto a second line.
    return QString(kHelpColumns, QChar(0x2501));
}

QString Paragraph(const QString &text) {
    // The indent uses two of the 27 columns, so the first line has room for 25 wide characters and
    // later lines for 27. The U+3000 breaks inside the paragraphs are placed by that count.
    return kIndent + text;
}

void AddParameterBlock(QStringList &lines, const QString &heading, const char *a, const char *b,
                       const char *c, const char *d) {
    lines << heading;
    for (const char *value : {a, b, c, d}) {
        lines << kIndent + QString::fromLatin1(value);
    }
}

} // namespace

QString HelpText() {
    QStringList lines;
    lines << Centred(kReminder) << QString();

    lines << Centred(QStringLiteral("前\u3000\u3000言"));
    lines << Paragraph(QStringLiteral(
        "本程序用于平面坐标系之间的坐标转换。最初的版本只能在1954年北京坐标系、1980年西安坐标系与"
        "广州市城建坐标系之间逐点转换坐标；此后根据用户的意见和建议，陆续增加了自定义坐标系、批量"
        "坐标转换、公共点参数校验以及转换参数的保存与加载等功能。"));
    lines << Paragraph(QStringLiteral(
        "本版本改用平面四参数转换公式，参数校验改用最小二乘法，可以对富余公共点进行平差计算；全部"
        "计算均以扩展精度进行。"));
    lines << Paragraph(QStringLiteral("欢迎各位用户继续提出意见和建议，帮助本程序不断完善。"));
    lines << Rule();

    lines << Centred(QStringLiteral("说\u3000\u3000明"));
    lines << QStringLiteral("★关于格式及公式");
    lines << Paragraph(QStringLiteral("本坐标转换程序，可以在下列坐标系间进行坐标转换："));
    lines << Paragraph(QStringLiteral("1954年北京坐标系←→1980年西安坐标系"));
    lines << Paragraph(QStringLiteral("1954年北京坐标系←→广州市城建坐标系"));
    lines << Paragraph(QStringLiteral("1980年北京坐标系←→广州市城建坐标系"));
    lines << Paragraph(QStringLiteral("自定义坐标系Ｍ→自定义坐标系Ｎ"));
    lines << Paragraph(
        QStringLiteral("本程序所采用的平面坐标系统中，“ X坐标”向北为正\u3000方向，“ "
                       "Y坐标”向东为正方向；默认情况下，"
                       "输入 Y坐标\u3000时，无需输入坐标的前两位“38”。（参数校验后例外）"));
    lines << Paragraph(
        QStringLiteral("本程序在默认情况下，进行坐标转换时使用的转换关系\u3000及参数如下："));
    lines << QStringLiteral("☆坐标(x,y)→坐标(X,Y)转换（正转换）：");
    // The inverse below solves this pair for x and y, and needs c and d not both zero. With a=10,
    // b=20, c=3, d=4 the point (1,2) gives (21,22); back again, (3*11-4*2)/25 = 1 and
    // (4*11+3*2)/25 = 2.
    lines << kIndent + kIndent + QStringLiteral("(X)=a+c(x)+d(y)");
    lines << kIndent + kIndent + QStringLiteral("(Y)=b+c(y)-d(x)");
    lines << QStringLiteral("☆坐标(x,y)←坐标(X,Y)转换（逆转换）：");
    lines << kIndent + kIndent + QStringLiteral("(x)=[c(X-a)-d(Y-b)]/(c^2+d^2)");
    lines << kIndent + kIndent + QStringLiteral("(y)=[d(X-a)+c(Y-b)]/(c^2+d^2)");
    lines << Paragraph(QStringLiteral("在以上转换公式中，当进行   "));
    // With c almost 1 and d almost 0 this set is in effect a plain shift of about -58.37 in X and
    // -58.81 in Y.
    AddParameterBlock(lines, QStringLiteral("①54坐标←→80坐标时："), "a=-58.3699999984192",
                      "b=-58.8099999992578", "c=0.999999999999999", "d=1.84869667424633E-16");
    // Here c and d carry scale and rotation together: sqrt(c^2+d^2) is about 0.99993 and atan(d/c)
    // about 0.28 degrees.
    AddParameterBlock(lines, QStringLiteral("②54坐标←→城建坐标时："), "a=-2531737.41098105",
                      "b=-374007.793783694", "c=0.999918644363054", "d=0.00488917080186154");
    AddParameterBlock(lines, QStringLiteral("③80坐标←→城建坐标时："), "a=-2531666.56502843",
                      "b=-373944.684650816", "c=0.999913689648979", "d=0.00489015739401743");
    AddParameterBlock(lines, QStringLiteral("④自定义M坐标←→自定义N坐标时："), "a=0.0", "b=0.0",
                      "c=0.0", "d=0.0");
    lines << QString() << Centred(kReminder);

    lines << QStringLiteral("★关于公式参数的校验计算");
    lines << Paragraph(
        QStringLiteral("由于54坐标与80坐标不是建立在同一椭球模型下，54坐\u3000标与广州市城建坐标也"
                       "不是在同一模型下，"
                       "所以不存在一组\u3000全国范围内统一的转换参数。在对具体的某个工程实施坐标"
                       "\u3000转换时，应该使用"
                       "工程所在地附近两个以上的已知公共点进\u3000行参数校验，重新计算转换参数。"));
    lines << Paragraph(QStringLiteral("（本程序的默认参数仅适合广州市白云区及花都区）"));
    lines << Paragraph(QStringLiteral(
        "此版本程序中所使用的参数校验方法，可以对富余公共\u3000点进行平差计算，从而提高坐标转换的精"
        "度。"
        "在此，建议有\u3000条件的用户，在选择公共点进行参数校验时，应遵从如下原\u3000则："));
    lines << Paragraph(QStringLiteral("①当有多于三个公共点时，应尽量使公共点不共线；"));
    lines << Paragraph(QStringLiteral("②公共点所包含的测区范围应尽可能的大；"));
    lines << Paragraph(QStringLiteral("③适当增加校验用公共点的个数，可以提高精度；"));

    lines << QStringLiteral("★关于公式参数校验的操作方法");
    // Shows how a break is counted, in half columns: indent 4, "1." 2, seventeen wide characters
    // 34, 点击 4 and [添加点] 8 make 52, so the U+3000 fills the 27th column and 按钮 starts the next
    // line. After a change to the words before it, the space must be moved, or it shows as a gap
    // within a line.
    lines << Paragraph(QStringLiteral(
        "1.正确输入转换前后的公共点坐标之后，点击[添加点]\u3000按钮将其加入公共校验点序列；"));
    lines << Paragraph(
        QStringLiteral("2.如果输入了错误的公共点，可以点击[删除点]按钮将\u3000其删除；"));
    lines << Paragraph(QStringLiteral("3.完成公共点坐标输入后请按[确定]计算转换参数；"));
    lines << Paragraph(
        QStringLiteral("4.转换参数的保存与加载参看“关于公式参数的保存和\u3000加载”；"));
    lines << Paragraph(QStringLiteral("5.若放弃校验请点击[返回]。"));

    lines << QStringLiteral("★关于公式参数的保存和加载");
    lines << Paragraph(QStringLiteral("若您需要保存已校验的转换参数，请使用[保存参数]功\u3000能，"
                                      "并选择合适的路径及文件名进行保存。"));
    lines << Paragraph(QStringLiteral("若您需要加载已保存的转换参数，请使用[载入参数]功\u3000能，"
                                      "并选择合适的参数配置文件。"));
    lines << Paragraph(QStringLiteral(
        "参数配置文件的扩展名，默认情况下是.pcs或.ini；您\u3000也可以以自己喜欢的扩展名作为参数配置"
        "文件的扩展名，这\u3000种情况下，在保存参数配置文件时，请选择“所有文件”，\u3000并以主文件名"
        "加"
        "扩展名的形式保存参数配置文件。"));
    lines << Paragraph(QStringLiteral(
        "注意：由于本程序改变了坐标转换的计算公式，因此旧\u3000版本的程序所保存的计算参数对此版本及"
        "后续版本已经没有\u3000用了。"));

    lines << QStringLiteral("★关于坐标转换的精度");
    lines << Paragraph(QStringLiteral("本程序所有计算结果均四舍五入保留四位有效小数位数。"));

    lines << QStringLiteral("★关于批量坐标转换");
    lines << Paragraph(
        QStringLiteral("准备进行批量坐标转换的源坐标文件，应按照以下格式\u3000保存为文本文件。"));
    // In these sample rows the U+3000 separates cells and breaks no line: a row takes 23 of the 27
    // columns. The full-width １, ２ and ｎ keep the first cell three columns wide, like the 。。。 of
    // the row of dots, so the rows line up.
    lines << Paragraph(
        QStringLiteral("序号１\u3000<分隔符>\u3000x1坐标\u3000<分隔符>\u3000y1坐标"));
    lines << Paragraph(
        QStringLiteral("序号２\u3000<分隔符>\u3000x2坐标\u3000<分隔符>\u3000y2坐标"));
    lines << Paragraph(
        QStringLiteral("。。。\u3000<分隔符>\u3000。。。\u3000<分隔符>\u3000。。。"));
    lines << Paragraph(
        QStringLiteral("序号ｎ\u3000<分隔符>\u3000xn坐标\u3000<分隔符>\u3000yn坐标"));
    lines << Paragraph(QStringLiteral(
        "程序默认的源坐标文件包括：.prn、.csv、.txt三种，您也可以使用具有相同存储格式的其它扩展名的"
        "文本文件作为源坐标文件。"));
    lines << Paragraph(QStringLiteral(".prn文件的默认分隔符为空格；"));
    lines << Paragraph(QStringLiteral(".txt文件的默认分隔符为制表符；"));
    lines << Paragraph(QStringLiteral(".csv文件的默认分隔符为逗号；"));
    lines << Paragraph(
        QStringLiteral("其它文本文件的分隔符可以自定义为除小数点外的任意\u3000符号或字符串。"));
    lines << Paragraph(QStringLiteral("批量转换完成后，所生成的坐标文件，将以与源坐标文\u3000件中"
                                      "相同的顺序来保存目标坐标。"));
    lines << Paragraph(QStringLiteral("目标坐标文件可以按照源坐标文件的坐标格式保存，也\u3000允许"
                                      "重新自定义分隔符号进行保存。"));
    lines << Paragraph(QStringLiteral(
        "（以上.prn、.txt、.csv三种格式的文件，均可以使用Microsoft Office的Excel程序的“另存为”功能"
        "获得，也\u3000可以使用该程序将其转换为.xls文件。）"));
    lines << Rule() << Centred(kReminder);

    lines << Centred(QStringLiteral("声\u3000\u3000明"));
    lines << Paragraph(QStringLiteral(
        "本程序转换所得的坐标数据仅供用户参考。因使用这些数据而产生的任何差错及其后果，本程序作者"
        "不承担任何法律责任。"));
    lines << Rule();

    lines << Centred(QStringLiteral("参考文献"));
    lines << Paragraph(QStringLiteral("本版本的坐标转换与参数校验方法参考了以下文献："));
    lines << Paragraph(QStringLiteral("《大地测量控制点坐标转换技术规程》"));
    lines << Paragraph(QStringLiteral("《误差理论与测量平差基础》"));
    lines << Rule();

    lines << Centred(QStringLiteral("鸣\u3000\u3000谢"));
    lines << Paragraph(QStringLiteral("感谢在本程序历次版本的使用中提出意见和建议的各位用户，正是他"
                                      "们的反馈使本程序得以不断完善。"));
    lines << QString();
    // The two lines of the signature share a centre: the author is 7 columns wide after 16 spaces,
    // the month 5 columns after 17, and both have their middle at 19.5. Another name or date needs
    // new counts.
    lines << QString(16, QChar(0x3000)) + kAuthor;
    lines << QString(17, QChar(0x3000)) + kMonth;
    lines << Centred(kReminder);
    return lines.join(QLatin1Char('\n'));
}

QString AboutText() {
    const QString lineEnd = QStringLiteral("\n\r");
    // The line breaks are set by hand in mid-sentence, so a longer author or month lengthens the
    // first line only.
    return kIndent + QStringLiteral("本程序由 ") + kAuthor + QStringLiteral("于") + kMonth +
           QStringLiteral("制作。此版本根据") + lineEnd +
           QStringLiteral("用户的反馈意见及有关坐标转换的文献进行了更新，欢迎") + lineEnd +
           QStringLiteral("各位用户继续提出意见和建议。") + lineEnd + lineEnd +
           QStringLiteral("意见和建议请通过 Tessaro 项目的问题反馈提交。");
}

QString CreditsText() {
    // The home page shows this in a label of fixed width, 204 pixels, which does not grow with a
    // longer author or month.
    return kAuthor + QStringLiteral("\u3000") + kMonth;
}

} // namespace ui
