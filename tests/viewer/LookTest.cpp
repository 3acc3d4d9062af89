// The viewer's look for graphs other than its sample: a lone edge, a corridor of many parallel
// edges and a hub of many spokes must all be visible and read as different things, no block of
// the picture may sit at the top of the scale, and a field's faint tails must fade out.
#include "AppTestSupport.h"

#include "app/Look.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr double kPi = 3.14159265358979323846;

// A graph in layout coordinates 0..400 by 0..300, written as a CSV edge list and node table.
struct Drawing {
  QByteArray nodes = "id,x,y\n", edges = "source,target\n";
  int count = 0;
  QString node(double x, double y) {
    const QString id = QStringLiteral("n%1").arg(count++);
    nodes += QStringLiteral("%1,%2,%3\n").arg(id).arg(x, 0, 'f', 4).arg(y, 0, 'f', 4).toUtf8();
    return id;
  }
  void edge(const QString &a, const QString &b) { edges += (a + "," + b + "\n").toUtf8(); }
  void edge(double x0, double y0, double x1, double y1) { edge(node(x0, y0), node(x1, y1)); }
};

// What each picture holds besides a lone edge along its top, and where (layout coordinates).
struct Feature {
  const char *name;
  bool corridor, hub, clique;
};
void PrintTo(const Feature &f, std::ostream *os) { *os << f.name; }

constexpr double kLoneY = 290, kCorridorY = 190, kHubX = 200, kHubY = 80, kCliqueX = 320, kCliqueY = 70;

Drawing drawingOf(const Feature &f) {
  Drawing d;
  d.edge(0, 300, 400, kLoneY * 2 - 300); // from (0, 300) to (400, 280): through (200, 290)
  if (f.corridor)
    for (int i = 0; i < 50; ++i) d.edge(0, kCorridorY + 10 + 0.04 * i, 400, kCorridorY - 10 + 0.04 * i);
  if (f.hub) {
    const QString hub = d.node(kHubX, kHubY);
    for (int i = 0; i < 200; ++i) d.edge(hub, d.node(kHubX + 70 * std::cos(2 * kPi * i / 200), kHubY + 70 * std::sin(2 * kPi * i / 200)));
  }
  if (f.clique) {
    std::vector<QString> ids;
    for (int i = 0; i < 30; ++i)
      ids.push_back(d.node(kCliqueX + 15 * std::cos(2 * kPi * i / 30), kCliqueY + 15 * std::sin(2 * kPi * i / 30)));
    for (size_t i = 0; i < ids.size(); ++i)
      for (size_t j = i + 1; j < ids.size(); ++j) d.edge(ids[i], ids[j]);
    // Sparse edges beside it.
    d.edge(20, 20, 150, 140);
    d.edge(30, 150, 160, 30);
  }
  // Corners of the layout, joined so that they count in the framing.
  d.edge(0, 0, 0.5, 0);
  return d;
}

// Layout coordinates to the image's pixels (row 0 at the top), as a view of this size fits the
// layout's box.
QPoint pixelOf(double x, double y) {
  const double cx = 200, cy = 150, aspect = double(kWidth) / kHeight;
  const double hh = std::max(150.0, 200.0 / aspect) * 1.05, scale = kHeight / (2 * hh);
  return {int(std::floor(kWidth / 2.0 + (x - cx) * scale)), int(std::floor(kHeight / 2.0 - (y - cy) * scale))};
}

class Look : public ::testing::TestWithParam<Feature> {};

TEST_P(Look, KeepsEveryStructureVisibleApartAndUnsaturatedAndFadesTheTails) {
  const Feature f = GetParam();
  const Drawing d = drawingOf(f);
  apptest::CsvGraph graph(d.nodes, d.edges);
  QTemporaryDir out;
  const QString dump = out.filePath("dump");
  const apptest::RunResult r =
      apptest::run(graph.args() + QStringList{"--size", QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), "--render",
                                              out.filePath("look.png"), "--dump", dump});
  ASSERT_EQ(r.code, 0) << r.err;
  const apptest::Npy field = apptest::readNpy(QDir(dump).filePath("field.npy"));
  const QImage diffuse = QImage(QDir(dump).filePath("diffuse.png")).convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(diffuse.size(), QSize(kWidth, kHeight));
  const QJsonObject frame = apptest::readJson(QDir(dump).filePath("frame.json"));
  const QJsonObject settings = frame["settings"].toObject();
  const double min = frame["min"].toDouble(), max = frame["max"].toDouble();
  const bool logarithmic = settings["getMappingType"].toInt() == 0;
  EXPECT_FALSE(settings["bumpmapSplatting"].toBool()) << "the look has no relief";
  ASSERT_GT(max, 0);

  // Where a value sits before the cube root, as the mapping puts it.
  auto fraction = [&](double v) { return logarithmic ? std::log1p(v) / std::log1p(max) : (v - min) / (max - min); };
  // The strongest colour in a small window around a point of the layout.
  auto peak = [&](double x, double y) {
    const QPoint c = pixelOf(x, y);
    QColor best(0, 0, 0, 0);
    float bestValue = -1;
    for (int py = c.y() - 4; py <= c.y() + 4; ++py)
      for (int px = c.x() - 4; px <= c.x() + 4; ++px) {
        if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) continue;
        if (field.at(px, py) > bestValue) bestValue = field.at(px, py), best = diffuse.pixelColor(px, py);
      }
    return best;
  };

  const QColor lone = peak(100, (300 + kLoneY) / 2);
  EXPECT_GE(lone.alpha(), 96) << "the lone edge's ridge must show";

  std::map<std::string, QColor> structures{{"lone edge", lone}};
  if (f.corridor) structures["corridor"] = peak(100, kCorridorY + 5);
  if (f.hub) structures["hub"] = peak(kHubX, kHubY);
  if (f.clique) structures["clique"] = peak(kCliqueX, kCliqueY);
  // Told apart: as colours composited over the white background.
  auto over = [](const QColor &c) {
    const double a = c.alphaF();
    return std::array<double, 3>{c.red() * a + 255 * (1 - a), c.green() * a + 255 * (1 - a), c.blue() * a + 255 * (1 - a)};
  };
  for (auto i = structures.begin(); i != structures.end(); ++i)
    for (auto j = std::next(i); j != structures.end(); ++j) {
      const auto a = over(i->second), b = over(j->second);
      const double distance = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
      EXPECT_GE(distance, 60) << i->first << " and " << j->first << " look alike: " << i->second.name(QColor::HexArgb).toStdString()
                              << " and " << j->second.name(QColor::HexArgb).toStdString();
    }

  int covered = 0, saturated = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (diffuse.pixelColor(x, y).alpha() == 0) continue;
      ++covered;
      const double v = field.at(x, y);
      if (std::cbrt(fraction(v)) >= 0.95) ++saturated;
      // The fade: no faint pixel is fully opaque.
      if (fraction(v) < 0.01) {
        ASSERT_LT(diffuse.pixelColor(x, y).alpha(), 255) << "pixel " << x << ", " << y << " of field " << v << " (max " << max << ")";
      }
    }
  ASSERT_GT(covered, 0);
  // A lone edge alone, whose ridge is the maximum, puts 11 % of its pixels there; the panel's
  // logarithmic default puts 20 to 25 % of a lone edge's or a corridor's there.
  EXPECT_LE(double(saturated) / covered, 0.12) << saturated << " of " << covered << " covered pixels at the top of the scale";
}

INSTANTIATE_TEST_SUITE_P(Graphs, Look,
                         ::testing::Values(Feature{"lone edge", false, false, false}, Feature{"corridor", true, false, false},
                                           Feature{"hub", false, true, false}, Feature{"corridor and hub", true, true, false},
                                           Feature{"clique beside sparse edges", false, false, true}));

// The look's colour scale fades in over its low end and is opaque above it, on light and dark
// backgrounds alike; dense is dark on a light background.
TEST(LookColors, FadeInOverTheLowEndAndContrastWithTheBackground) {
  for (const mrv::Color background : {mrv::Color(255, 255, 255, 255), mrv::Color(0, 0, 0, 255)}) {
    const std::vector<mrv::Color> colors = splat::lookColors(background);
    ASSERT_GE(colors.size(), 2u);
    EXPECT_EQ(colors.front()[3], 0);
    int lastAlpha = -1;
    for (size_t i = 0; i < colors.size(); ++i) {
      const float p = float(i) / float(colors.size() - 1);
      EXPECT_GE(int(colors[i][3]), lastAlpha) << "alpha falls at " << p;
      lastAlpha = colors[i][3];
      if (p >= splat::kLookFadeEnd) {
        EXPECT_EQ(colors[i][3], 255) << p;
      } else if (p > 0) {
        EXPECT_LT(colors[i][3], 255) << p;
      }
    }
    auto luma = [](const mrv::Color &c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
    const bool light = background[0] == 255;
    EXPECT_EQ(luma(colors.back()) < luma(colors[colors.size() / 3]), light);
  }
}

// The mapping follows the field: linear while a lone edge's ridge stays well up the scale,
// logarithmic once the maximum would push it into the fade.
TEST(LookMapping, TurnsLogarithmicWhenTheMaximumDwarfsALoneEdge) {
  const double ridge = splat::loneEdgeRidge(1.5, 6);
  EXPECT_NEAR(ridge, 0.24, 0.02) << "a one-pixel edge blurred with σ = 1.5 px";
  EXPECT_GT(splat::loneEdgeRidge(1.5, 6, 4), 3 * ridge) << "a wider edge has a higher ridge";
  EXPECT_FALSE(splat::lookIsLogarithmic(ridge, ridge));
  EXPECT_FALSE(splat::lookIsLogarithmic(100 * ridge, ridge));
  EXPECT_TRUE(splat::lookIsLogarithmic(1000 * ridge, ridge));
  const double limit = ridge / std::pow(double(splat::kLookLowestRidgePosition), 3);
  EXPECT_FALSE(splat::lookIsLogarithmic(limit * 0.99, ridge));
  EXPECT_TRUE(splat::lookIsLogarithmic(limit * 1.01, ridge));
  EXPECT_GT(splat::lookSigma(0.001), splat::lookSigma(50)) << "sparse drawings get the wider blur";
  for (double sigma : {1.2, 1.5, 2.0, 2.5}) EXPECT_GE(splat::lookRadius(sigma), 4 * sigma);
}

// The plug-in's own defaults on request: the panel as a new one holds it.
TEST(LookDefaults, PanelDefaultsKeepThePanelsOwnSettings) {
  Drawing d = drawingOf(Feature{"hub", false, true, false});
  apptest::CsvGraph graph(d.nodes, d.edges);
  QTemporaryDir out;
  const QString dump = out.filePath("dump");
  const apptest::RunResult r = apptest::run(graph.args() + QStringList{"--panel-defaults", "--size", "200x150", "--render",
                                                                       out.filePath("d.png"), "--dump", dump});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject s = apptest::readJson(QDir(dump).filePath("frame.json"))["settings"].toObject();
  EXPECT_TRUE(s["bumpmapSplatting"].toBool());
  EXPECT_EQ(s["getMappingType"].toInt(), 0);
  EXPECT_EQ(s["getSplattingRadius"].toInt(), 5);
  EXPECT_DOUBLE_EQ(s["getSplattingSigma"].toDouble(), 3.0);
}

} // namespace
