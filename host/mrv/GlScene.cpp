#include "mrv/GlScene.h"
#include "mrv/GlGraphComposite.h"

#include <GL/glew.h>

#include <algorithm>

namespace mrv {

GlLayer::GlLayer(const std::string &name, Camera *camera, bool ownsCamera)
    : name_(name), camera_(camera), ownsCamera_(ownsCamera) {}

GlLayer::GlLayer(const std::string &name, GlScene *scene)
    : name_(name), camera_(new Camera(scene, true)), ownsCamera_(true) {}

GlLayer::~GlLayer() {
  if (ownsCamera_) delete camera_;
}

void GlLayer::removeGlEntity(GlSimpleEntity *entity) {
  entities_.erase(std::remove(entities_.begin(), entities_.end(), entity), entities_.end());
}

void GlLayer::acceptVisitor(GlSceneVisitor *visitor) {
  if (!visitor) return;
  visitor->visit(this);
  for (GlSimpleEntity *e : entities_) e->acceptVisitor(visitor);
}

void GlLayer::draw() {
  if (!visible_) return;
  camera_->initGl();
  for (GlSimpleEntity *e : entities_) e->draw(camera_);
}

GlScene::GlScene() { layers_.push_back(std::make_unique<GlLayer>("Main", this)); }

GlScene::~GlScene() = default;

GlLayer *GlScene::addLayer(std::unique_ptr<GlLayer> layer) {
  layers_.push_back(std::move(layer));
  return layers_.back().get();
}

GlLayer *GlScene::getLayer(const std::string &name) const {
  for (const auto &l : layers_)
    if (l->getName() == name) return l.get();
  return nullptr;
}

std::vector<GlLayer *> GlScene::getLayers() const {
  std::vector<GlLayer *> out;
  for (const auto &l : layers_) out.push_back(l.get());
  return out;
}

void GlScene::setGlGraphComposite(GlGraphComposite *composite) {
  GlLayer *main = getLayer("Main");
  if (composite_) main->removeGlEntity(composite_);
  composite_ = composite;
  if (composite_) main->addGlEntity(composite_);
}

BoundingBox GlScene::getBoundingBox() const { return composite_ ? composite_->getBoundingBox() : BoundingBox(); }

void GlScene::centerScene() { getLayer("Main")->getCamera().fit(getBoundingBox()); }

void GlScene::draw() {
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  glClearColor(background_.getR() / 255.f, background_.getG() / 255.f, background_.getB() / 255.f,
               background_.getA() / 255.f);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  for (const auto &l : layers_) l->draw();
}

} // namespace mrv
