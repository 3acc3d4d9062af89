// The scene: ordered layers of entities under cameras, the viewport and the background colour.
#pragma once

#include "mrv/BoundingBox.h"
#include "mrv/Camera.h"
#include "mrv/Color.h"
#include "mrv/Graph.h"

#include <memory>
#include <string>
#include <vector>

namespace mrv {

class GlLayer;
class GlGraphComposite;
class GlSimpleEntity;
class GlGraphInputData;

// Visits layers, entities and, through a graph composite, graph elements.
class GlSceneVisitor {
public:
  virtual ~GlSceneVisitor() = default;
  virtual void visit(GlLayer *) {}
  virtual void visit(GlSimpleEntity *) {}
  virtual void visitNode(const GlGraphInputData *, node) {}
  virtual void visitEdge(const GlGraphInputData *, edge) {}
};

class GlSimpleEntity {
public:
  virtual ~GlSimpleEntity() = default;
  virtual void draw(Camera *camera) = 0;
  virtual BoundingBox getBoundingBox() = 0;
  virtual void acceptVisitor(GlSceneVisitor *visitor) {
    if (visitor) visitor->visit(this);
  }
};

class GlLayer {
public:
  // A layer with a camera it does not own.
  GlLayer(const std::string &name, Camera *camera, bool ownsCamera);
  // A layer with its own 3D camera over the scene.
  GlLayer(const std::string &name, GlScene *scene);
  ~GlLayer();
  GlLayer(const GlLayer &) = delete;
  GlLayer &operator=(const GlLayer &) = delete;

  const std::string &getName() const { return name_; }
  Camera &getCamera() { return *camera_; }
  void setVisible(bool v) { visible_ = v; }
  bool isVisible() const { return visible_; }

  // Entities are not owned.
  void addGlEntity(GlSimpleEntity *entity) { entities_.push_back(entity); }
  void removeGlEntity(GlSimpleEntity *entity);
  const std::vector<GlSimpleEntity *> &entities() const { return entities_; }

  void acceptVisitor(GlSceneVisitor *visitor);
  void draw();

private:
  std::string name_;
  Camera *camera_;
  bool ownsCamera_;
  bool visible_ = true;
  std::vector<GlSimpleEntity *> entities_;
};

class GlScene {
public:
  GlScene();
  ~GlScene();
  GlScene(const GlScene &) = delete;
  GlScene &operator=(const GlScene &) = delete;

  // The scene owns its layers; "Main" exists from the start.
  GlLayer *addLayer(std::unique_ptr<GlLayer> layer);
  GlLayer *getLayer(const std::string &name) const;
  std::vector<GlLayer *> getLayers() const;

  // Puts the composite in the layer "Main" (not owned); nullptr removes it.
  void setGlGraphComposite(GlGraphComposite *composite);
  GlGraphComposite *getGlGraphComposite() const { return composite_; }

  void setViewport(int x, int y, int w, int h) { viewport_ = {x, y, w, h}; }
  const Vector4i &getViewport() const { return viewport_; }
  void setBackgroundColor(const Color &c) { background_ = c; }
  const Color &getBackgroundColor() const { return background_; }

  // Fits the main camera to the graph's bounding box.
  void centerScene();
  BoundingBox getBoundingBox() const;

  // Clears to the background colour and draws every visible layer in order.
  void draw();

private:
  std::vector<std::unique_ptr<GlLayer>> layers_;
  GlGraphComposite *composite_ = nullptr;
  Vector4i viewport_ = {0, 0, 1, 1};
  Color background_ = Color(255, 255, 255, 255);
};

} // namespace mrv
