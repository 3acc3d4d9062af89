// Parsing of the viewer's command line: a full command line reads back as given, and each
// malformed one is refused with a message that names the option and the problem.
#include "app/CommandLine.h"

#include "mrv/ColorScaleConfigDialog.h"

#include <gtest/gtest.h>

namespace {

using splat::parseCommandLine;

// The parser expects the program's name as the first argument, as in a real argument list; without
// it the first real argument would take that place.
QStringList argv(const QStringList &args) { return QStringList{"splat-view"} + args; }

TEST(CommandLine, ReadsEveryOption) {
  const splat::ParsedCommandLine p = parseCommandLine(argv(
      {"g.csv", "--nodes", "n.csv", "--view", "scatter", "--axes", "flights,routes", "--size", "640x480",
       "--interactor", "none", "--background", "10,20,30", "--set", "diffuseRadiusSP=7", "--set",
       "normalMapFilterCB=Sobel 3x3", "--colors", "#ff0000,#00ff0080", "--blocks", "--render", "out.png", "--dump",
       "d", "--bench", "12", "--full-frames", "--threads", "3", "--plugins", "p"}));
  // Asserted rather than expected, since the options are only worth reading after a successful
  // parse.
  ASSERT_TRUE(p.ok()) << p.error.toStdString();
  const splat::CommandLine &o = p.options;
  EXPECT_EQ(o.graph, "g.csv");
  EXPECT_EQ(o.nodes, "n.csv");
  EXPECT_EQ(o.view, splat::ViewKind::Scatter);
  EXPECT_EQ(o.xAxis, "flights");
  EXPECT_EQ(o.yAxis, "routes");
  EXPECT_EQ(o.size, QSize(640, 480));
  EXPECT_EQ(o.interactor, "none");
  // The background is optional, so it is checked for a value before being dereferenced. Three
  // numbers give an opaque colour, hence the 255.
  ASSERT_TRUE(o.background.has_value());
  EXPECT_EQ(*o.background, mrv::Color(10, 20, 30, 255));
  // A repeated --set adds up in the order given, unlike --render, which is refused the second
  // time. The value keeps its inner space.
  ASSERT_EQ(o.settings.size(), 2u);
  EXPECT_EQ(o.settings[1].name, "normalMapFilterCB");
  EXPECT_EQ(o.settings[1].value, "Sobel 3x3");
  ASSERT_EQ(o.colors.size(), 2u);
  // Eight digits are read as RRGGBBAA: #00ff0080 is red 0, green 255, blue 0 and alpha 0x80 = 128.
  // Read as Qt's AARRGGBB it would be a fully transparent colour with red 255 and blue 128.
  EXPECT_EQ(o.colors[1], mrv::Color(0, 255, 0, 128));
  EXPECT_TRUE(o.blocks);
  EXPECT_EQ(o.render, "out.png");
  EXPECT_EQ(o.dump, "d");
  EXPECT_EQ(o.benchFrames, 12);
  EXPECT_TRUE(o.fullFrames);
  EXPECT_EQ(o.cpuThreads, 3u);
  EXPECT_EQ(o.pluginDir, "p");
}

TEST(CommandLine, DefaultsAndHelp) {
  const splat::ParsedCommandLine none = parseCommandLine(argv({}));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.options.graph.isEmpty());
  EXPECT_EQ(none.options.view, splat::ViewKind::NodeLink);
  // An invalid QSize stands for "no size given", so it cannot be confused with a size the user
  // asked for.
  EXPECT_FALSE(none.options.size.isValid());
  EXPECT_FALSE(none.options.fullFrames);
  EXPECT_EQ(none.options.cpuThreads, 0u) << "one a core";

  const splat::ParsedCommandLine help = parseCommandLine(argv({"--help"}));
  // Asking for help is a successful parse: the text comes in helpText and the error stays empty.
  ASSERT_TRUE(help.ok());
  EXPECT_TRUE(help.options.help);
  for (const char *option : {"--nodes", "--view", "--axes", "--size", "--interactor", "--background", "--set",
                             "--colors", "--blocks", "--render", "--dump", "--bench", "--full-frames", "--threads", "--plugins", "GRAPH"})
    EXPECT_TRUE(help.helpText.contains(option)) << option;
  EXPECT_FALSE(help.helpText.contains("--screenshot")) << "a hidden option for documentation shots";
  for (const char *format : {".graphml", ".xml", ".gexf", ".gml", ".json", ".csv"})
    EXPECT_TRUE(help.helpText.contains(format)) << "the graph formats name " << format;
}

// Where one option depends on another, the row supplies the other one if the value itself is under
// test: --timeout 0 comes with --render, so the complaint is about the number, while --timeout 30
// alone is refused for lacking a companion.
TEST(CommandLine, MalformedInputIsRefusedWithItsMessage) {
  // The twenty-digit sizes do not fit in 64 bits, yet must be reported as too large or, with a
  // minus sign, as below 1, not as malformed. A lone word after --colors is looked up as a scale
  // name, so magma gets the list of scales, while blue within a list is refused as a colour. For
  // view.tar.gz only the last extension counts.
  const struct {
    QStringList args;
    const char *message;
  } cases[] = {
      {{"--frobnicate"}, "Unknown option 'frobnicate'"},
      {{"a.csv", "b.csv"}, "one graph file at most"},
      {{"--nodes", "n.csv"}, "--nodes needs a GRAPH"},
      {{"--view", "matrix"}, "--view 'matrix': expected node-link or scatter"},
      {{"--view", "scatter", "--axes", "flights"}, "expected two property names"},
      {{"--axes", "a,b"}, "--axes needs --view scatter"},
      {{"--size", "640"}, "expected WxH"},
      {{"--size", "0x480"}, "at least 1"},
      {{"--size", "640x-1"}, "at least 1"},
      {{"--size", "99999999x10"}, "larger than any OpenGL implementation allows"},
      {{"--size", "99999999999999999999x5"}, "larger than any OpenGL implementation allows"},
      {{"--size", "-99999999999999999999x5"}, "at least 1"},
      {{"--background", "256,0,0"}, "--background '256,0,0': expected R,G,B"},
      {{"--background", "red"}, "expected R,G,B"},
      {{"--set", "diffuseRadiusSP"}, "--set 'diffuseRadiusSP': expected OBJECTNAME=VALUE"},
      {{"--set", "=3"}, "expected OBJECTNAME=VALUE"},
      {{"--colors", "#ff0000,blue"}, "--colors: 'blue' is not a colour"},
      {{"--colors", "#ff00"}, "is not a colour"},
      {{"--colors", "#ff0000"}, "--colors '#ff0000': a colour scale needs at least two colours"},
      {{"--render", "view.xyz"}, "--render view.xyz: cannot write .xyz images; formats: "},
      {{"--render", "view.tar.gz"}, "cannot write .gz images"},
      {{"--colors", "magma"}, "--colors 'magma': no such colour scale; scales: green-to-dark-red, viridis, cividis, black-to-white"},
      {{"--dump", "d"}, "--dump needs --render"},
      {{"--bench", "0"}, "--bench '0': expected a number of frames"},
      {{"--bench", "many"}, "expected a number of frames"},
      {{"--render", "a.png", "--render", "b.png"}, "--render given more than once"},
      {{"--interactor", ""}, "--interactor needs a plug-in name"},
      {{"--render", "a.png", "--timeout", "0"}, "--timeout '0': expected a number of seconds"},
      {{"--render", "a.png", "--timeout", "1e3"}, "expected a number of seconds"},
      {{"--render", "a.png", "--timeout", "86401"}, "1 to 86400"},
      {{"--timeout", "30"}, "--timeout needs --render, --bench or --export-bends"},
      {{"--memory-budget", "0"}, "--memory-budget '0': expected a number of MiB"},
      {{"--threads", "0"}, "--threads '0': expected a number of threads, 1 to 1024"},
      {{"--threads", "1025"}, "1 to 1024"},
      {{"--threads", "-2"}, "expected a number of threads"},
      {{"--threads", "two"}, "expected a number of threads"},
  };
  for (const auto &c : cases) {
    const splat::ParsedCommandLine p = parseCommandLine(argv(c.args));
    EXPECT_FALSE(p.ok()) << c.args.join(' ').toStdString();
    // Only a part of the message is compared, so a row can leave out the option's name or a list
    // that follows, such as the image formats.
    EXPECT_TRUE(p.error.contains(c.message))
        << c.args.join(' ').toStdString() << " gave: " << p.error.toStdString() << "; expected: " << c.message;
  }
}

TEST(CommandLine, TheRenderedImagesFormatIsTheOneItsExtensionNames) {
  const struct {
    const char *path, *format;
  } rows[] = {{"v.png", "png"}, {"v.JPG", "jpg"}, {"v.jpeg", "jpeg"}, {"v.bmp", "bmp"}, {"dir.d/view", "png"}};
  // The extension is taken in lower case but otherwise kept, so jpeg does not become jpg. In
  // dir.d/view the dot belongs to the folder: the file has no extension and falls back to png.
  for (const auto &row : rows) {
    const splat::ParsedCommandLine p = parseCommandLine(argv({"--render", row.path}));
    ASSERT_TRUE(p.ok()) << row.path << ": " << p.error.toStdString();
    EXPECT_EQ(p.options.renderFormat, QByteArray(row.format)) << row.path;
  }
  // A refusal also lists what could be written instead.
  const splat::ParsedCommandLine bad = parseCommandLine(argv({"--render", "v.xyz"}));
  for (const char *offered : {"png", "jpg", "bmp"}) EXPECT_TRUE(bad.error.contains(offered)) << bad.error.toStdString();
}

TEST(CommandLine, NamedColourScalesAreTheDialogsPresets) {
  const auto &presets = mrv::ColorScaleConfigDialog::presets();
  const struct {
    const char *name;
    // Index into the dialog's presets, so reordering those means changing these numbers too.
    int preset; // -1: none
  } cases[] = {{"viridis", 1},          {"Viridis", 1},        {"CIVIDIS", 2}, {"Cividis (color-blind safe)", 2},
               {"black-to-white", 3},   {"black to white", 3}, {"green-to-dark-red", 0},
               {"black", -1},           {"viridis2", -1}};
  // Case does not matter, and hyphens and spaces are interchangeable. A name may be given without
  // its bracketed remark, as cividis is, but part of a name (black) or a name with something added
  // (viridis2) matches nothing.
  for (const auto &c : cases) {
    const std::optional<std::vector<mrv::Color>> colors = splat::presetColors(c.name);
    // Has to stop the test on a mismatch: a match where none is expected would otherwise go on to
    // index the presets with -1.
    ASSERT_EQ(colors.has_value(), c.preset >= 0) << c.name;
    if (colors) {
      EXPECT_EQ(*colors, presets[size_t(c.preset)].colors) << c.name;
    }
  }
  // The same lookup through the whole parser: one name expands to all ten colours of the scale, in
  // the preset's order.
  const splat::ParsedCommandLine p = parseCommandLine(argv({"--colors", "cividis", "--blocks"}));
  ASSERT_TRUE(p.ok()) << p.error.toStdString();
  EXPECT_EQ(p.options.colors.size(), 10u);
  EXPECT_EQ(p.options.colors.front(), mrv::Color(0, 32, 77));
  EXPECT_TRUE(p.options.blocks);
}

TEST(CommandLine, ColourFormats) {
  // Digits may be in either case, and six of them give an opaque colour: 0a, 0B, 0c are 10, 11, 12
  // with alpha 255.
  EXPECT_EQ(splat::parseHexColor("#0a0B0c"), mrv::Color(10, 11, 12, 255));
  EXPECT_EQ(splat::parseHexColor("#01020304"), mrv::Color(1, 2, 3, 4));
  // In turn: no leading #, five digits, seven digits, letters that are not hexadecimal, and
  // nothing at all.
  for (const char *bad : {"0a0b0c", "#0a0b0", "#0a0b0c0", "#gg0000", ""}) EXPECT_FALSE(splat::parseHexColor(bad)) << bad;

  // Spaces around a number are accepted, and a fourth number, if present, is the alpha. All zeros
  // is a valid transparent colour, distinct from the empty result of a refused list.
  EXPECT_EQ(splat::parseRgbList("1, 2,3"), mrv::Color(1, 2, 3, 255));
  EXPECT_EQ(splat::parseRgbList("0,0,0,0"), mrv::Color(0, 0, 0, 0));
  // Refused are too few or too many numbers, values outside 0 to 255, a non-number, and an empty
  // place between commas, which is not skipped: 1,,3 does not become a shorter list.
  for (const char *bad : {"1,2", "1,2,3,4,5", "1,2,-3", "1,2,256", "1,2,x", "1,,3"})
    EXPECT_FALSE(splat::parseRgbList(bad)) << bad;
}

} // namespace
