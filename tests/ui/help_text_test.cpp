// The instructions text, the about message and the credit line.
#include "ui/help_text.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace ui {
namespace {

// Compares the three fixed texts, from HelpText, AboutText and CreditsText, with literals written
// out here. Every test fetches its text afresh, so the tests share no state but two constants,
// this reminder and the item list. The items are looked up as substrings one after another, so the
// text may hold more between them, whereas the number of reminders and rules must match exactly.
// The remaining tests pin line lengths, the separator between lines and words that must not
// appear.
const QString kReminder = QStringLiteral("（双击本说明文本可以退出说明界面）");

// The items the instructions hold, in their order, as the user reads them.
const char *const kItemsInOrder[] = {
    "（双击本说明文本可以退出说明界面）",
    "前\u3000\u3000言",
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━",
    "说\u3000\u3000明",
    "★关于格式及公式",
    "本坐标转换程序，可以在下列坐标系间进行坐标转换：",
    "1954年北京坐标系←→1980年西安坐标系",
    "1954年北京坐标系←→广州市城建坐标系",
    "1980年北京坐标系←→广州市城建坐标系",
    "自定义坐标系Ｍ→自定义坐标系Ｎ",
    "本程序所采用的平面坐标系统中，“ X坐标”向北为正\u3000方向，“ Y坐标”向东为正方向；默认情况下，"
    "输入 Y坐标\u3000时，无需输入坐标的前两位“38”。（参数校验后例外）",
    "本程序在默认情况下，进行坐标转换时使用的转换关系\u3000及参数如下：",
    "☆坐标(x,y)→坐标(X,Y)转换（正转换）：",
    "(X)=a+c(x)+d(y)",
    "(Y)=b+c(y)-d(x)",
    "☆坐标(x,y)←坐标(X,Y)转换（逆转换）：",
    "(x)=[c(X-a)-d(Y-b)]/(c^2+d^2)",
    "(y)=[d(X-a)+c(Y-b)]/(c^2+d^2)",
    "在以上转换公式中，当进行   \n",
    "①54坐标←→80坐标时：",
    "a=-58.3699999984192",
    "b=-58.8099999992578",
    "c=0.999999999999999",
    "d=1.84869667424633E-16",
    "②54坐标←→城建坐标时：",
    "a=-2531737.41098105",
    "b=-374007.793783694",
    "c=0.999918644363054",
    "d=0.00488917080186154",
    "③80坐标←→城建坐标时：",
    "a=-2531666.56502843",
    "b=-373944.684650816",
    "c=0.999913689648979",
    "d=0.00489015739401743",
    "④自定义M坐标←→自定义N坐标时：",
    "a=0.0",
    "b=0.0",
    "c=0.0",
    "d=0.0",
    "（双击本说明文本可以退出说明界面）",
    "★关于公式参数的校验计算",
    "由于54坐标与80坐标不是建立在同一椭球模型下，54坐\u3000标与广州市城建坐标也不是在同一模型下，所"
    "以"
    "不存在一组\u3000全国范围内统一的转换参数。在对具体的某个工程实施坐标\u3000转换时，应该使用工程"
    "所在地"
    "附近两个以上的已知公共点进\u3000行参数校验，重新计算转换参数。",
    "（本程序的默认参数仅适合广州市白云区及花都区）",
    "此版本程序中所使用的参数校验方法，可以对富余公共\u3000点进行平差计算，从而提高坐标转换的精度。"
    "在此，"
    "建议有\u3000条件的用户，在选择公共点进行参数校验时，应遵从如下原\u3000则：",
    "①当有多于三个公共点时，应尽量使公共点不共线；",
    "②公共点所包含的测区范围应尽可能的大；",
    "③适当增加校验用公共点的个数，可以提高精度；",
    "★关于公式参数校验的操作方法",
    "1.正确输入转换前后的公共点坐标之后，点击[添加点]\u3000按钮将其加入公共校验点序列；",
    "2.如果输入了错误的公共点，可以点击[删除点]按钮将\u3000其删除；",
    "3.完成公共点坐标输入后请按[确定]计算转换参数；",
    "4.转换参数的保存与加载参看“关于公式参数的保存和\u3000加载”；",
    "5.若放弃校验请点击[返回]。",
    "★关于公式参数的保存和加载",
    "若您需要保存已校验的转换参数，请使用[保存参数]功\u3000能，并选择合适的路径及文件名进行保存。",
    "若您需要加载已保存的转换参数，请使用[载入参数]功\u3000能，并选择合适的参数配置文件。",
    "参数配置文件的扩展名，默认情况下是.pcs或."
    "ini；您\u3000也可以以自己喜欢的扩展名作为参数配置文件的"
    "扩展名，这\u3000种情况下，在保存参数配置文件时，请选择“所有文件”，\u3000并以主文件名加扩展名的"
    "形式"
    "保存参数配置文件。",
    "注意：由于本程序改变了坐标转换的计算公式，因此旧\u3000版本的程序所保存的计算参数对此版本及后续"
    "版本"
    "已经没有\u3000用了。",
    "★关于坐标转换的精度",
    "本程序所有计算结果均四舍五入保留四位有效小数位数。",
    "★关于批量坐标转换",
    "准备进行批量坐标转换的源坐标文件，应按照以下格式\u3000保存为文本文件。",
    "序号１\u3000<分隔符>\u3000x1坐标\u3000<分隔符>\u3000y1坐标",
    "序号２\u3000<分隔符>\u3000x2坐标\u3000<分隔符>\u3000y2坐标",
    "。。。\u3000<分隔符>\u3000。。。\u3000<分隔符>\u3000。。。",
    "序号ｎ\u3000<分隔符>\u3000xn坐标\u3000<分隔符>\u3000yn坐标",
    "程序默认的源坐标文件包括：.prn、.csv、."
    // No full-width space inside: the extensions before it make the line
    // end fall at no fixed column.
    "txt三种，您也可以使用具有相同存储格式的其它扩展名的文本文件作为源坐标文件。",
    ".prn文件的默认分隔符为空格；",
    ".txt文件的默认分隔符为制表符；",
    ".csv文件的默认分隔符为逗号；",
    "其它文本文件的分隔符可以自定义为除小数点外的任意\u3000符号或字符串。",
    "批量转换完成后，所生成的坐标文件，将以与源坐标文\u3000件中相同的顺序来保存目标坐标。",
    "目标坐标文件可以按照源坐标文件的坐标格式保存，也\u3000允许重新自定义分隔符号进行保存。",
    "（以上.prn、.txt、.csv三种格式的文件，均可以使用Microsoft "
    "Office的Excel程序的“另存为”功能获得，也"
    "\u3000可以使用该程序将其转换为.xls文件。）",
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━",
    "（双击本说明文本可以退出说明界面）",
    "声\u3000\u3000明",
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━",
    "参考文献",
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━",
    "鸣\u3000\u3000谢",
    "感谢",
    "Tessaro 项目组",
    "2026年12月",
    "（双击本说明文本可以退出说明界面）",
};

// Walks the text with one cursor instead of testing each item on its own, so two items that change
// places fail even though both are still present.
TEST(HelpTextTest, HoldsEveryItemInOrder) {
    const QString text = HelpText();
    qsizetype from = 0;
    for (const char *item : kItemsInOrder) {
        // The conversion to QString makes size() count UTF-16 units, the same units in which
        // indexOf() reports positions; the byte length of the literal would push the cursor too
        // far.
        const QString wanted = QString::fromUtf8(item);
        const qsizetype at = text.indexOf(wanted, from);
        // A fatal check, because a miss gives -1 and the cursor computed from it would make the
        // following items fail or pass for no reason.
        ASSERT_GE(at, 0) << "missing after position " << from << ": " << item;
        // The search goes on behind the item just found, so an item listed several times must
        // occur several times. A 27-character rule found at 100 moves the cursor to 127, and the
        // next rule has to start there or later.
        from = at + wanted.size();
    }
}

TEST(HelpTextTest, StartsAndEndsWithTheReminder) {
    const QString text = HelpText();
    EXPECT_EQ(text.count(kReminder), 4);
    // Trimming allows blanks and line breaks ahead of the first reminder. The end gets no such
    // allowance in the next check: the reminder's closing bracket must be the very last character.
    EXPECT_EQ(text.trimmed().left(kReminder.size()), kReminder);
    EXPECT_TRUE(text.endsWith(kReminder));
}

TEST(HelpTextTest, RulesAndHeadingsFitOneLine) {
    const QString rule(kHelpColumns, QChar(0x2501));
    int rules = 0;
    for (const QString &line : HelpText().split(QLatin1Char('\n'))) {
        if (line.contains(QChar(0x2501))) {
            // A line holding even one U+2501 has to be a complete rule of kHelpColumns of them,
            // without a blank before or after it.
            EXPECT_EQ(line, rule);
            ++rules;
        }
    }
    // Without this count a text holding no rule at all would pass the loop.
    EXPECT_EQ(rules, 4);
}

TEST(HelpTextTest, ThanksWithoutNamesNorAnOrderOfNames) {
    const QString text = HelpText();
    // Cuts the text at the heading of the thanks, so the words searched for below are looked for
    // from there to the end and not in the instructions before it.
    const QString thanks = text.mid(text.indexOf(QStringLiteral("鸣\u3000\u3000谢")));
    EXPECT_FALSE(thanks.contains(QStringLiteral("排名不分先后")));
    EXPECT_TRUE(thanks.contains(QStringLiteral("各位用户")));
}

TEST(HelpTextTest, NamesNoPersonalContact) {
    // All three texts go through the same two searches; the second ignores case, so a lower-case
    // spelling is caught too.
    for (const QString &text : {HelpText(), AboutText(), CreditsText()}) {
        EXPECT_FALSE(text.contains(QLatin1Char('@')));
        EXPECT_FALSE(text.contains(QStringLiteral("QQ"), Qt::CaseInsensitive));
    }
}

TEST(AboutTextTest, ThreeIndentedLinesThenOneMoreAfterAnEmptyLine) {
    const QString text = AboutText();
    // The separator is a line feed followed by a carriage return, the reverse of the usual pair.
    // Three lines, an empty one and a last one, as in "a\n\rb\n\rc\n\r\n\rd", give five parts.
    const QStringList lines = text.split(QStringLiteral("\n\r"));
    // Fatal, because the checks below index the list up to 4.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\u3000\u3000")));
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_FALSE(lines[2].isEmpty());
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_FALSE(lines[4].isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("Tessaro 项目组")));
    EXPECT_TRUE(text.contains(QStringLiteral("2026年12月")));
    // Every line feed is followed by a carriage return.
    EXPECT_EQ(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\n\r")));
}

TEST(CreditsTextTest, NamesTheAuthorAndTheMonthOnOneLine) {
    const QString text = CreditsText();
    EXPECT_TRUE(text.contains(QStringLiteral("Tessaro 项目组")));
    EXPECT_TRUE(text.contains(QStringLiteral("2026年12月")));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
}

} // namespace
} // namespace ui
