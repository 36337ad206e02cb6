// The layers at the bottom of every frame (background picture, soft-key
// column, title) change far less often than frames are drawn: they are
// composed once into one screen-sized surface and copied under each frame
// until what they show changes.
//
// Threads: the main loop only.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Everything the cached layers show, written field by field: equal keys mean
// equal pictures, as long as the pictures, colours and fonts behind them stay
// (their loaders call layerCacheInvalidate).
class LayerKey {
 public:
  void clear() { bytes_.clear(); }
  LayerKey& add(std::int32_t number);
  // Length first, so that no two lists of texts write the same bytes.
  LayerKey& add(const std::string& text);
  LayerKey& add(const char* text);
  const std::string& bytes() const { return bytes_; }

 private:
  LayerKey& addText(const char* text, std::size_t length);
  std::string bytes_;
};

// The surface to draw the layers on now: the cache when `key` differs from
// the one it was drawn for (or after an invalidation), `target` itself when
// no cache surface can be had; null while the cache still holds them.
SDL_Surface* layerCacheStale(SDL_Surface* target, const LayerKey& key);
// Copies the cached layers onto target (within its clip rectangle).
void layerCachePut(SDL_Surface* target);

// The layers onto target, drawn by draw(surface) only when stale.
template <typename Draw>
void layerCacheCompose(SDL_Surface* target, const LayerKey& key, Draw&& draw) {
  if (SDL_Surface* s = layerCacheStale(target, key)) draw(s);
  layerCachePut(target);
}

// A picture, colour or font was loaded or changed: the next frame draws the layers again.
void layerCacheInvalidate();
// Frees the cache surface (with the work surfaces).
void layerCacheRelease();
// How many times the layers were drawn since start-up.
unsigned layerCacheDraws();
