// The command line's side of the readers: --positions, and the warnings said once on stderr.
#include "AppTestSupport.h"

#include <QDir>
#include <QImage>

namespace {

size_t count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

} // namespace

TEST(AppReaders, PositionsOptionAndReaderWarnings) {
  QTemporaryDir dir;
  const QString json = dir.filePath("g.json"), png = dir.filePath("v.png");
  apptest::writeFile(json, R"({"nodes": [{"id": "a", "px": 0, "py": 0, "tags": ["t"]}, {"id": "b", "px": 10, "py": 5}],
                               "links": [{"source": "a", "target": "b", "weight": 2}]})");
  const QString csv = dir.filePath("w.csv"), partial = dir.filePath("p.json"), folder = dir.filePath("graphs") + "/";
  apptest::writeFile(csv, "source,target,w\na,b,1\nb,c,nan\nc,a,2\n");
  apptest::writeFile(partial, R"({"nodes": [{"id": "a", "Longitude": 0, "Latitude": 0}, {"id": "b", "Longitude": 10, "Latitude": 5},
                                  {"id": "c"}], "links": [{"source": "a", "target": "c"}, {"source": "c", "target": "b"}]})");
  QDir().mkpath(folder);
  const std::string layout = "g.json: no node positions (looked for node attributes x/y or lon/lat); computed a layout";
  const std::string skipped = "g.json: skipped attributes of types the viewer does not use: 'tags' (list)";
  const struct {
    QStringList args;
    int code;
    std::vector<std::string> once; // lines said exactly once on stderr
    std::vector<std::string> never;
  } cases[] = {
      {{json, "--size", "64x48", "--render", png}, 0, {layout, skipped}, {}},
      {{json, "--positions", "px,py", "--size", "64x48", "--render", png}, 0, {skipped}, {layout}},
      {{json, "--positions", "lon,lat", "--render", png}, 2,
       {"g.json: no node attribute 'lon' for the positions (named by --positions)"}, {layout}},
      {{json, "--positions", "px", "--render", png}, 2, {"--positions 'px': expected two attribute names, X,Y"}, {}},
      // The plug-in's warning carries the program's name like every other line.
      {{csv, "--weight", "w", "--size", "64x48", "--render", png}, 0,
       {"splat-view: Weight 'w': 1 of 3 edges left out, their weights being NaN"}, {}},
      {{partial, "--size", "64x48", "--render", png}, 0,
       {"splat-view: p.json: 1 of 3 nodes have no position (Longitude/Latitude): 1 placed near their neighbours, 0 beside "
        "the drawing: 'c'"},
       {"computed a layout"}},
      {{folder, "--render", png}, 2, {"splat-view: " + folder.toStdString() + ": is a directory, not a graph file"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QFile::remove(png);
    const apptest::RunResult r = apptest::run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    for (const std::string &line : c.once) EXPECT_EQ(count(r.err, line), 1u) << r.err;
    for (const std::string &line : c.never) EXPECT_EQ(count(r.err, line), 0u) << r.err;
    EXPECT_EQ(QImage(png).isNull(), c.code != 0);
  }
}
