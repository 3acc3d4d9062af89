/*
 * Turns the program's arguments into an options structure or a single error message, without
 * loading a graph or opening a window. parseCommandLine declares the options, lets Qt split the
 * arguments, then converts and checks the values one after another. The first problem ends the
 * parse, and what was filled in before it stays in the result, so a caller has to look at the
 * error before using the options. Colours go through small parsers that return nothing on bad
 * input, and named scales are matched by a key made from their display names, the same key the
 * help lists.
 */
#include "app/CommandLine.h"

#include "mrv/ColorScaleConfigDialog.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>

#include <algorithm>

namespace splat {

namespace {

// Accepts a decimal number from 0 to 255 with blanks around it. On failure, which includes empty
// text, "-1" and "256", `out` keeps its old value.
bool parseByte(const QString &text, unsigned char &out) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  if (!ok || v < 0 || v > 255) return false;
  out = static_cast<unsigned char>(v);
  return true;
}

QString quoted(const QString &s) { return QStringLiteral("'") + s + QStringLiteral("'"); }

} // namespace

// Reads "#rrggbb" or "#rrggbbaa" in either letter case, with blanks around it allowed; other text
// gives no colour.
std::optional<mrv::Color> parseHexColor(const QString &text) {
  static const QRegularExpression re(QStringLiteral("^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
  const QString t = text.trimmed();
  if (!re.match(t).hasMatch()) return std::nullopt;
  mrv::Color c;
  // Two digits make a channel: "#ff8000" has 7 characters, so n is 3, while the form with alpha
  // has 9 and gives 4.
  const int n = (t.size() - 1) / 2;
  // The pattern has already admitted hexadecimal digits alone, so the conversion needs no check.
  // For "#ff8000", i = 1 takes the two characters from index 3, "80", which is 128.
  for (int i = 0; i < n; ++i) c[i] = static_cast<unsigned char>(t.mid(1 + 2 * i, 2).toUInt(nullptr, 16));
  // Six digits carry no alpha, so the colour is made opaque.
  if (n == 3) c[3] = 255;
  return c;
}

namespace {

// A preset's command-line name: its name in lower case, remarks in parentheses left out, words
// joined by hyphens ("Cividis (color-blind safe)" is "cividis").
QString presetKey(const QString &name) {
  QString key = name;
  // The match is greedy: it removes everything from the first opening parenthesis to the last
  // closing one.
  key.remove(QRegularExpression(QStringLiteral("\\(.*\\)")));
  // Removing the remark leaves a blank behind, as in "Cividis ". Trimming and skipping empty parts
  // keep it, and double blanks inside a name, from turning into stray hyphens.
  return key.trimmed().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char('-'));
}

} // namespace

// Keeps the order of the dialog's preset list. The help text and the error for an unknown scale
// both print these names, so a new preset shows up in them without a change here.
QStringList presetNames() {
  QStringList names;
  for (const mrv::ColorScaleConfigDialog::Preset &p : mrv::ColorScaleConfigDialog::presets()) names.push_back(presetKey(p.name));
  return names;
}

// Both sides go through presetKey, so "cividis" and the full display name find the same scale. If
// two presets had the same key, the first would win.
std::optional<std::vector<mrv::Color>> presetColors(const QString &name) {
  for (const mrv::ColorScaleConfigDialog::Preset &p : mrv::ColorScaleConfigDialog::presets())
    if (presetKey(p.name) == presetKey(name)) return p.colors;
  return std::nullopt;
}

// Takes three values, or four with alpha last. split keeps empty parts, so "10,,30" has three
// parts and then fails in parseByte on the empty one.
std::optional<mrv::Color> parseRgbList(const QString &text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  // Alpha starts at 255 and is overwritten by a fourth value alone: "10,20,30" gives 10, 20, 30,
  // 255.
  mrv::Color c(0, 0, 0, 255);
  for (int i = 0; i < parts.size(); ++i)
    if (!parseByte(parts[i], c[i])) return std::nullopt;
  return c;
}

// Prints nothing and does not end the process: help, errors and options all go back to the caller
// in the result. An empty error means the options passed the checks.
ParsedCommandLine parseCommandLine(const QStringList &arguments) {
  ParsedCommandLine result;
  CommandLine &o = result.options;

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Shows a graph as a density field (graph splatting) in a node-link or scatter plot view,\n"
      "or renders it to files without user interaction (--render, --dump, --bench)."));
  // With this mode "-render out.png" means the same as "--render out.png"; by default Qt would
  // read the single dash as a row of one-letter options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  // Declared by hand and checked below, so that asking for help sets a flag in the result.
  const QCommandLineOption helpOpt(QStringList{"h", "help"}, "Shows this help and exits.");
  const QCommandLineOption nodesOpt("nodes", "Node table (id,x,y,...) for a CSV edge list.", "NODES.csv");
  const QCommandLineOption positionsOpt("positions",
                                        "Node attributes holding the positions (default: x,y, else lon,lat and "
                                        "the format's own geometry).",
                                        "X,Y");
  const QCommandLineOption viewOpt("view", "The view: node-link (default) or scatter.", "node-link|scatter");
  const QCommandLineOption axesOpt("axes",
                                   "Scatter plot axes: two numeric node properties or 'degree'.", "X,Y");
  const QCommandLineOption sizeOpt("size", "Pixel size of the view, e.g. 800x600.", "WxH");
  const QCommandLineOption budgetOpt(
      "memory-budget", "Largest memory the render targets of --size may take (default: a quarter of physical memory).",
      "MIB");
  const QCommandLineOption interactorOpt(
      "interactor", "Interactor plug-in to select, by name, or 'none' (default: the splatting).", "NAME");
  const QCommandLineOption backgroundOpt("background", "Background colour, each 0 to 255.", "R,G,B");
  const QCommandLineOption setOpt(
      "set",
      "Sets a settings panel control as a user would (repeatable): spin boxes by value, combo boxes "
      "by item text or index, check boxes, radio buttons and checkable group boxes by 0 or 1, colour "
      "buttons by R,G,B,A.",
      "OBJECTNAME=VALUE");
  const QCommandLineOption colorsOpt("colors", "Colour scale, from the field's minimum to its maximum: a list of "
                                     "colours or a named scale (" + presetNames().join(", ") + ").",
                                     "#rrggbb[aa],...|NAME");
  const QCommandLineOption blocksOpt("blocks", "Shows the colour scale as blocks instead of a gradient.");
  const QCommandLineOption panelDefaultsOpt(
      "panel-defaults", "Keeps the settings panel's own defaults instead of the look the viewer chooses for the graph.");
  const QCommandLineOption weightOpt(
      "weight",
      "Sums a numeric property of the splatted edges (or nodes, when the panel splats nodes) instead of "
      "counting them, e.g. flight counts.",
      "NAME");
  const QCommandLineOption renderOpt(
      "render", "Waits until the splatting has drawn, saves the view as a PNG image and exits.", "OUT.png");
  const QCommandLineOption dumpOpt(
      "dump", "With --render: also writes the frame's maps, colour scale and settings to DIR.", "DIR");
  const QCommandLineOption legendOpt(
      "legend", "With --render: paints the colour legend (range and mapping) into the image's bottom-left corner.");
  const QCommandLineOption benchOpt(
      "bench", "Draws FRAMES frames once the splatting runs, prints the median frame times and exits.",
      "FRAMES");
  const QCommandLineOption timeoutOpt(
      "timeout",
      "With --render, --bench or --export-bends: gives up after SECONDS in all (loading, "
      "layout, bundling, the frame and writing; default 600), exiting with status 1 and the stage it was "
      "in, no output left.",
      "SECONDS");
  const QCommandLineOption fullFramesOpt(
      "full-frames", "Draws a full frame for every move while dragging or zooming, however slow (by default a slow "
                     "view shows its last frame moved until the user pauses).");
  const QCommandLineOption engineOpt(
      "engine",
      "Draws the splatting with the OpenGL passes (gl), the CPU engine (cpu), or (auto, the default) the CPU "
      "engine when the OpenGL implementation is a software rasteriser or there is no display.",
      "auto|gl|cpu");
  const QCommandLineOption threadsOpt("threads", "Threads of the CPU engine, 1 to 1024 (default: one a core).", "N");
  const QCommandLineOption pluginsOpt("plugins", "Folder of plug-in libraries to load.", "DIR");
  const QCommandLineOption bundleOpt(
      "bundle", "Bundles the edges (pulls close edges together along the density) once the view is drawn.");
  const QCommandLineOption bundleSetOpt(
      "bundle-set",
      "With --bundle: sets a bundling parameter (repeatable): iterations, kernel, decay, step, smoothing, "
      "smooth-passes, spacing, simplify, resolution, weight, budget or splat.",
      "NAME=VALUE");
  const QCommandLineOption exportBendsOpt(
      "export-bends",
      "Writes every edge's polyline in world coordinates, in the graph's edge order, as a JSON list of "
      "lists of [x, y] (a straight edge as its two ends) and exits.",
      "FILE.json");
  QCommandLineOption screenshotOpt("screenshot", "Saves the whole window once the splatting drew.", "OUT.png");
  // Left out of the help text, but parsed like the others.
  screenshotOpt.setFlags(QCommandLineOption::HiddenFromHelp);
  // An option has to be in this list to be recognised; one that is only declared above would be
  // reported as unknown when used.
  parser.addOptions({helpOpt, nodesOpt, positionsOpt, viewOpt, axesOpt, sizeOpt, budgetOpt, interactorOpt,
                     backgroundOpt, setOpt, colorsOpt, blocksOpt, panelDefaultsOpt, weightOpt, renderOpt, dumpOpt, legendOpt, benchOpt,
                     timeoutOpt, fullFramesOpt, engineOpt, threadsOpt, pluginsOpt, bundleOpt, bundleSetOpt, exportBendsOpt, screenshotOpt});
  parser.addPositionalArgument(
      "GRAPH", "Graph file: GraphML (.graphml, .xml), GEXF (.gexf), GML (.gml), JSON node-link (.json) or a CSV "
               "edge list (.csv, its node table with --nodes). Default: the sample airline network.",
      "[GRAPH]");
  // Taken once the options and the positional argument are registered, since it is built from
  // them, and before parsing, so that it is filled in when an error is returned too.
  result.helpText = parser.helpText();

  // Stores the message and returns a copy of the result as filled so far, so each check can report
  // and leave in one statement.
  auto fail = [&](const QString &message) {
    result.error = message;
    return result;
  };

  // parse() hands errors back, whereas process() would print them and exit the program.
  if (!parser.parse(arguments)) return fail(parser.errorText());
  // Comes before the checks on values, so "--help --size foo" still shows the help. An unknown
  // option has already failed above.
  if (parser.isSet(helpOpt)) {
    o.help = true;
    return result;
  }

  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1)
    return fail(QStringLiteral("one graph file at most, got %1: %2").arg(positional.size()).arg(positional.join(' ')));
  if (!positional.isEmpty()) o.graph = positional.front();

  // Options that take one value: a repeated one is most likely a mistake.
  for (const QCommandLineOption *opt : std::initializer_list<const QCommandLineOption *>{
           &nodesOpt, &positionsOpt, &viewOpt, &axesOpt, &sizeOpt, &budgetOpt, &interactorOpt, &backgroundOpt,
           &colorsOpt, &weightOpt, &renderOpt, &dumpOpt, &benchOpt, &timeoutOpt, &pluginsOpt, &exportBendsOpt,
           &screenshotOpt})
    if (parser.values(*opt).size() > 1) return fail(QStringLiteral("--%1 given more than once").arg(opt->names().front()));

  // value() gives an empty string for an option that is absent, so an empty field means "not
  // given" here and for the other text options.
  o.nodes = parser.value(nodesOpt);
  if (!o.nodes.isEmpty() && o.graph.isEmpty()) return fail(QStringLiteral("--nodes needs a GRAPH (a CSV edge list)"));

  if (parser.isSet(positionsOpt)) {
    const QStringList names = parser.value(positionsOpt).split(QLatin1Char(','));
    // Exactly two names, neither of them blank. Whether the graph has such attributes cannot be
    // told here, as no graph has been read; a name containing a comma cannot be given this way.
    if (names.size() != 2 || names[0].trimmed().isEmpty() || names[1].trimmed().isEmpty())
      return fail(QStringLiteral("--positions %1: expected two attribute names, X,Y").arg(quoted(parser.value(positionsOpt))));
    o.positionX = names[0].trimmed();
    o.positionY = names[1].trimmed();
  }

  if (parser.isSet(viewOpt)) {
    const QString v = parser.value(viewOpt);
    if (v == QLatin1String("node-link")) o.view = ViewKind::NodeLink;
    else if (v == QLatin1String("scatter")) o.view = ViewKind::Scatter;
    else return fail(QStringLiteral("--view %1: expected node-link or scatter").arg(quoted(v)));
  }

  if (parser.isSet(axesOpt)) {
    const QStringList axes = parser.value(axesOpt).split(QLatin1Char(','));
    if (axes.size() != 2 || axes[0].trimmed().isEmpty() || axes[1].trimmed().isEmpty())
      return fail(QStringLiteral("--axes %1: expected two property names, X,Y").arg(quoted(parser.value(axesOpt))));
    // Relies on --view having been read above; that makes the check independent of the order in
    // which the user typed the two options.
    if (o.view != ViewKind::Scatter) return fail(QStringLiteral("--axes needs --view scatter"));
    o.xAxis = axes[0].trimmed();
    o.yAxis = axes[1].trimmed();
  }

  if (parser.isSet(sizeOpt)) {
    // The minus sign is let through on purpose: "-5x600" then gets the message about the minimum
    // of 1 instead of the one about the format.
    static const QRegularExpression re(QStringLiteral("^(-?\\d+)[xX](-?\\d+)$"));
    const QString v = parser.value(sizeOpt).trimmed();
    const QRegularExpressionMatch m = re.match(v);
    if (!m.hasMatch()) return fail(QStringLiteral("--size %1: expected WxH, e.g. 800x600").arg(quoted(v)));
    bool okW = false, okH = false;
    const long long w = m.captured(1).toLongLong(&okW), h = m.captured(2).toLongLong(&okH);
    // The pattern admits only digits, so a failed conversion is a number beyond 64 bits.
    if ((!okW && !m.captured(1).startsWith('-')) || (!okH && !m.captured(2).startsWith('-')))
      return fail(QStringLiteral("--size %1: larger than any OpenGL implementation allows").arg(v));
    // A negative number beyond 64 bits also fails to convert; it was passed over above and is
    // reported here as too small.
    if (!okW || !okH || w < 1 || h < 1)
      return fail(QStringLiteral("--size %1: width and height must be at least 1").arg(v));
    // The GL limits are checked once a context exists; this only keeps the numbers in an int.
    if (w > 1 << 20 || h > 1 << 20) return fail(QStringLiteral("--size %1: larger than any OpenGL implementation allows").arg(v));
    // Both numbers are now between 1 and 1048576, so narrowing them to int loses nothing.
    o.size = QSize(int(w), int(h));
  }

  if (parser.isSet(budgetOpt)) {
    bool ok = false;
    o.memoryBudgetMiB = parser.value(budgetOpt).trimmed().toLongLong(&ok);
    // The upper bound of 2^40 MiB is 2^60 bytes, so the budget still fits a signed 64-bit number
    // when converted to bytes.
    if (!ok || o.memoryBudgetMiB < 1 || o.memoryBudgetMiB > (qint64(1) << 40))
      return fail(QStringLiteral("--memory-budget %1: expected a number of MiB, at least 1").arg(quoted(parser.value(budgetOpt))));
  }

  o.interactor = parser.value(interactorOpt);
  // An empty name is refused when the option was given; without the option the empty field stands
  // for the default. "none" is passed on as it is.
  if (parser.isSet(interactorOpt) && o.interactor.trimmed().isEmpty())
    return fail(QStringLiteral("--interactor needs a plug-in name or 'none'"));

  if (parser.isSet(backgroundOpt)) {
    o.background = parseRgbList(parser.value(backgroundOpt));
    if (!o.background)
      return fail(QStringLiteral("--background %1: expected R,G,B with each value from 0 to 255")
                      .arg(quoted(parser.value(backgroundOpt))));
  }

  for (const QString &s : parser.values(setOpt)) {
    const int eq = s.indexOf(QLatin1Char('='));
    // Covers both a missing equals sign (-1) and an empty name before it (0).
    if (eq <= 0) return fail(QStringLiteral("--set %1: expected OBJECTNAME=VALUE").arg(quoted(s)));
    // Splits at the first equals sign, so the value may contain more of them: "name=a=b" gives
    // "name" and "a=b". The value keeps its blanks, and the settings keep their order on the
    // command line.
    o.settings.push_back({s.left(eq).trimmed(), s.mid(eq + 1)});
  }

  o.bundle = parser.isSet(bundleOpt);
  // Refused rather than ignored, since the parameters would have no effect without a bundling.
  if (parser.isSet(bundleSetOpt) && !o.bundle) return fail(QStringLiteral("--bundle-set needs --bundle"));
  for (const QString &s : parser.values(bundleSetOpt)) {
    const int eq = s.indexOf(QLatin1Char('='));
    if (eq <= 0) return fail(QStringLiteral("--bundle-set %1: expected NAME=VALUE").arg(quoted(s)));
    std::string error;
    // Each pair changes o.bundling in place, on top of its defaults and earlier pairs. The name
    // and value checks are left to setBundlingParameter, whose message is passed on.
    if (!mrv::setBundlingParameter(o.bundling, s.left(eq).trimmed().toStdString(), s.mid(eq + 1).trimmed().toStdString(),
                                   &error))
      return fail(QStringLiteral("--bundle-set ") + QString::fromStdString(error));
  }
  o.exportBends = parser.value(exportBendsOpt);
  if (parser.isSet(exportBendsOpt) && o.exportBends.isEmpty()) return fail(QStringLiteral("--export-bends needs a file name"));

  if (parser.isSet(colorsOpt)) {
    const QString value = parser.value(colorsOpt);
    const QStringList list = value.split(QLatin1Char(','));
    // A scale's name is tried first. A single entry without "#" is then taken for a misspelt name,
    // and the rest is read as a list of colours, so "cividis", "cividi" and "#000000,#ffffff" take
    // the three branches in turn.
    if (std::optional<std::vector<mrv::Color>> preset = presetColors(value)) o.colors = *preset;
    else if (list.size() == 1 && !value.trimmed().startsWith(QLatin1Char('#')))
      return fail(QStringLiteral("--colors %1: no such colour scale; scales: %2 (or a list #rrggbb[aa],...)")
                      .arg(quoted(value), presetNames().join(QStringLiteral(", "))));
    else for (const QString &c : list) {
      const std::optional<mrv::Color> color = parseHexColor(c);
      // One bad entry refuses the whole list, and the message quotes that entry rather than the
      // full value.
      if (!color) return fail(QStringLiteral("--colors: %1 is not a colour; expected #rrggbb or #rrggbbaa").arg(quoted(c)));
      o.colors.push_back(*color);
    }
    // A single valid colour such as "#ff0000" gets through the list branch and is stopped here.
    if (o.colors.size() < 2)
      return fail(QStringLiteral("--colors %1: a colour scale needs at least two colours").arg(quoted(value)));
  }
  o.blocks = parser.isSet(blocksOpt);
  o.panelDefaults = parser.isSet(panelDefaultsOpt);
  o.weight = parser.value(weightOpt).trimmed();
  if (parser.isSet(weightOpt) && o.weight.isEmpty()) return fail(QStringLiteral("--weight needs a property name"));

  o.render = parser.value(renderOpt);
  if (!o.render.isEmpty()) {
    // The suffix is what follows the last dot, in lower case: "a.b.PNG" gives "png". Checking it
    // now refuses a format that cannot be written before a graph is loaded and drawn.
    const QByteArray suffix = QFileInfo(o.render).suffix().toLower().toLatin1();
    QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    // Sorted so that the message lists the formats in a steady order.
    std::sort(formats.begin(), formats.end());
    if (!suffix.isEmpty() && !formats.contains(suffix))
      return fail(QStringLiteral("--render %1: cannot write .%2 images; formats: %3")
                      .arg(o.render, QString::fromLatin1(suffix), QString::fromLatin1(formats.join(", "))));
    // A name without a suffix is kept as typed and written as PNG.
    o.renderFormat = suffix.isEmpty() ? QByteArray("png") : suffix;
  }
  o.dump = parser.value(dumpOpt);
  // An absent option and an empty value both leave o.render empty; isSet tells them apart.
  if (parser.isSet(renderOpt) && o.render.isEmpty()) return fail(QStringLiteral("--render needs a file name"));
  if (parser.isSet(dumpOpt) && o.dump.isEmpty()) return fail(QStringLiteral("--dump needs a folder"));
  // Checked after both values are read, so --dump may stand before --render on the command line.
  if (!o.dump.isEmpty() && o.render.isEmpty()) return fail(QStringLiteral("--dump needs --render"));
  o.legend = parser.isSet(legendOpt);
  if (o.legend && o.render.isEmpty()) return fail(QStringLiteral("--legend needs --render"));

  if (parser.isSet(benchOpt)) {
    bool ok = false;
    o.benchFrames = parser.value(benchOpt).toInt(&ok);
    // At least 1 is required because 0 frames means that no benchmark was asked for, as the
    // --timeout check below assumes.
    if (!ok || o.benchFrames < 1)
      return fail(QStringLiteral("--bench %1: expected a number of frames, at least 1").arg(quoted(parser.value(benchOpt))));
  }

  if (parser.isSet(timeoutOpt)) {
    bool ok = false;
    const qlonglong t = parser.value(timeoutOpt).trimmed().toLongLong(&ok);
    // A day at most keeps the bound in a timer's milliseconds.
    if (!ok || t < 1 || t > 86400)
      return fail(QStringLiteral("--timeout %1: expected a number of seconds, 1 to 86400").arg(quoted(parser.value(timeoutOpt))));
    // Uses the render, export and benchmark values, so it has to stay below the code that reads
    // them. The screenshot is asked of the parser because o.screenshot is not filled in until the
    // end.
    if (o.render.isEmpty() && o.benchFrames == 0 && !parser.isSet(screenshotOpt) && o.exportBends.isEmpty())
      return fail(QStringLiteral("--timeout needs --render, --bench or --export-bends"));
    // At most 86400, which is 86,400,000 in milliseconds and within a 32-bit int.
    o.timeoutSeconds = int(t);
  }

  o.fullFrames = parser.isSet(fullFramesOpt);
  if (parser.isSet(engineOpt)) {
    // Blanks and letter case do not matter here, unlike for --view; the error still quotes the
    // text as typed.
    const QString e = parser.value(engineOpt).trimmed().toLower();
    if (e == QLatin1String("auto")) o.engine = EngineChoice::Auto;
    else if (e == QLatin1String("gl")) o.engine = EngineChoice::Gl;
    else if (e == QLatin1String("cpu")) o.engine = EngineChoice::Cpu;
    else return fail(QStringLiteral("--engine %1: expected auto, gl or cpu").arg(quoted(parser.value(engineOpt))));
  }
  if (parser.isSet(threadsOpt)) {
    bool ok = false;
    const uint t = parser.value(threadsOpt).trimmed().toUInt(&ok);
    // toUInt already fails on a negative number, so "-1" is refused through `ok` instead of
    // wrapping to a huge count.
    if (!ok || t < 1 || t > 1024)
      return fail(QStringLiteral("--threads %1: expected a number of threads, 1 to 1024").arg(quoted(parser.value(threadsOpt))));
    o.cpuThreads = unsigned(t);
  }
  o.pluginDir = parser.value(pluginsOpt);
  // The folder's existence is not checked here; only an empty value is refused.
  if (parser.isSet(pluginsOpt) && o.pluginDir.isEmpty()) return fail(QStringLiteral("--plugins needs a folder"));
  o.screenshot = parser.value(screenshotOpt);
  return result;
}

} // namespace splat
