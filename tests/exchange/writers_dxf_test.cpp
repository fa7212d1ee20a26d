#include "writers_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace exchange {
namespace {

using testing::WriterFolder;

using DxfWriter = WriterFolder;

// What ezdxf's recover mode (the one that reads what CAD programs write)
// sees: the header's variables, the layers, then per entity its kind,
// layer, place and text.
constexpr const char *kDumpDrawing = R"(
import sys
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
print("errors", len(auditor.errors))
h = doc.header
print("version", doc.dxfversion)
for name in ("$INSUNITS", "$MEASUREMENT", "$PDMODE"):
    print(name, h.get(name))
print("pdsize", h.get("$PDSIZE") > 0)
print("layers", sorted(layer.dxf.name for layer in doc.layers if layer.dxf.name != "Defpoints"))
for e in doc.modelspace():
    if e.dxftype() == "POINT":
        p = e.dxf.location
        print("POINT", e.dxf.layer, "%.4f %.4f %.4f" % (p.x, p.y, p.z))
    elif e.dxftype() == "TEXT":
        print("TEXT", e.dxf.layer, e.dxf.text)
    else:
        print(e.dxftype())
)";

TEST_F(DxfWriter, LabelsAndHeaderAsCadReadsThem) {
    if (!HasPython("ezdxf")) {
        GTEST_SKIP() << "python3-ezdxf is not installed";
    }
    Put("points.csv", "点名,x,y,H\n"
                      "点1,3378000.12345,38500000.5,12.25\n"
                      "\"P,2\",3378100,38500100\n"
                      "Ä 😀,3378200,38500200,-3\n");
    const Run run = Convert("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 points.csv 控制点.dxf");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Run drawing = Python(kDumpDrawing, "控制点.dxf");
    ASSERT_EQ(drawing.status, 0) << drawing.err;
    EXPECT_EQ(drawing.out, "errors 0\n"
                           "version AC1009\n"
                           "$INSUNITS 6\n"
                           "$MEASUREMENT 1\n"
                           "$PDMODE 35\n"
                           "pdsize True\n"
                           "layers ['0', '控制点']\n"
                           "POINT 控制点 38500000.5000 3378000.1235 12.2500\n"
                           "TEXT 控制点 点1\n"
                           // No height: a point without Z, which CAD reads as 0.
                           "POINT 控制点 38500100.0000 3378100.0000 0.0000\n"
                           "TEXT 控制点 P,2\n"
                           "POINT 控制点 38500200.0000 3378200.0000 -3.0000\n"
                           "TEXT 控制点 Ä \uFFFD\n")
        << drawing.err;
}

// The text itself: GBK for what GBK holds, upper-case escapes for the rest,
// the numbers as the converted text writes them, and no Z group for a point
// without a height.
TEST_F(DxfWriter, EscapesAndNumbersInTheFile) {
    Put("points.csv", "P1,3378000.12345,38500000.5,12.25\n点b,3378100,38500100\n"
                      "\xC4\x80x,3378200,38500200\n");
    ASSERT_EQ(Convert("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 points.csv out.dxf").status, 0);
    const std::string text = Slurp(PathOf("out.dxf"));
    EXPECT_NE(text.find("  3\nANSI_936\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  1\n\xB5\xE3"
                        "b\n"),
              std::string::npos)
        << text;
    // Ā, which GBK lacks.
    EXPECT_NE(text.find("  1\n\\U+0100x\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  0\nPOINT\n  8\nout\n 10\n38500000.5000\n 20\n3378000.1235\n 30\n"
                        "12.2500\n  0\nTEXT\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  0\nPOINT\n  8\nout\n 10\n38500100.0000\n 20\n3378100.0000\n  0\nTEXT\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("  0\nENDSEC\n  0\nEOF\n"));
}

// Whole or not at all: the old drawing stays and nothing else is left when
// the disk is full or the target is a pipe.
TEST_F(DxfWriter, WholeOrNotAtAll) {
    {
        std::ofstream big(PathOf("big.csv"));
        for (int i = 0; i < 20000; ++i) {
            big << "P" << i << "," << 3378000 + i << ".125,38500000.5," << i % 97 << ".5\n";
        }
    }
    ASSERT_EQ(mkfifo(PathOf("pipe.dxf").c_str(), 0600), 0);
    struct Case {
        const char *name;
        const char *before;
        const char *output;
        const char *message;
    };
    const Case cases[] = {
        {"a full disk", "ulimit -f 256; trap '' XFSZ;", "old.dxf", "Cannot write file \"old.dxf\""},
        {"a pipe", "", "pipe.dxf",
         "Cannot write file \"pipe.dxf\". It is a named pipe, and a drawing is made whole"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Put("old.dxf", "the old drawing");
        const Run run =
            Convert(std::string("--from cgcs2000:gk3:38 --to cgcs2000:gk3:38 big.csv ") + c.output,
                    c.before);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(Slurp(PathOf("old.dxf")) == "the old drawing");
        EXPECT_EQ(Names(), (std::vector<std::string>{"big.csv", "old.dxf", "pipe.dxf"}));
    }
}

// A disk that fills up while the drawing is written: the old one stays,
// and nothing else is left on the disk.
TEST_F(DxfWriter, FullDisk) {
    ExpectAFullDiskKeepsTheOldFile("dxf", "the old drawing");
}

} // namespace
} // namespace exchange
