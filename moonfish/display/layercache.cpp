// One screen-sized surface in the format of the back surface, the key of
// what it holds, and whether that still stands.
#include "display/layercache.h"

#include <cstring>
#include <memory>

namespace {

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

std::unique_ptr<SDL_Surface, SurfaceFree> _cache;
std::string _key;
bool _valid = false;
bool _holding = false;  // the last compose went to the cache
unsigned _draws = 0;

bool sameFormat(const SDL_Surface* a, const SDL_Surface* b) {
  const SDL_PixelFormat &fa = *a->format, &fb = *b->format;
  return a->w == b->w && a->h == b->h && fa.BitsPerPixel == fb.BitsPerPixel && fa.Rmask == fb.Rmask &&
         fa.Gmask == fb.Gmask && fa.Bmask == fb.Bmask && fa.Amask == fb.Amask;
}

// No colour key and no alpha: the copy onto the target is a plain one.
SDL_Surface* cacheFor(const SDL_Surface* target) {
  if (_cache && sameFormat(_cache.get(), target)) return _cache.get();
  _valid = false;
  const SDL_PixelFormat& f = *target->format;
  _cache.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, target->w, target->h, f.BitsPerPixel, f.Rmask, f.Gmask, f.Bmask,
                                    f.Amask));
  return _cache.get();
}

}  // namespace

LayerKey& LayerKey::add(std::int32_t number) {
  char raw[sizeof number];
  std::memcpy(raw, &number, sizeof number);
  bytes_.append(raw, sizeof raw);
  return *this;
}

LayerKey& LayerKey::add(const std::string& text) { return addText(text.data(), text.size()); }

LayerKey& LayerKey::add(const char* text) { return text ? addText(text, std::strlen(text)) : addText("", 0); }

LayerKey& LayerKey::addText(const char* text, std::size_t length) {
  add(std::int32_t(length));
  bytes_.append(text, length);
  return *this;
}

SDL_Surface* layerCacheStale(SDL_Surface* target, const LayerKey& key) {
  _holding = false;
  if (!target) return nullptr;
  SDL_Surface* cache = cacheFor(target);
  if (cache) {
    _holding = true;
    if (_valid && key.bytes() == _key) return nullptr;
    _key = key.bytes();
    _valid = true;
  }
  ++_draws;
  return cache ? cache : target;
}

// Row by row with memcpy: the library's copy blit spends about one
// instruction on each of the 768000 bytes of a frame.
void layerCachePut(SDL_Surface* target) {
  if (!_holding || !target) return;
  const SDL_Surface* cache = _cache.get();
  const SDL_Rect& clip = target->clip_rect;
  const int bpp = target->format->BytesPerPixel;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) < 0) return;
  const auto* from = static_cast<const Uint8*>(cache->pixels) + clip.y * cache->pitch + clip.x * bpp;
  auto* to = static_cast<Uint8*>(target->pixels) + clip.y * target->pitch + clip.x * bpp;
  for (int row = 0; row < clip.h; ++row, from += cache->pitch, to += target->pitch)
    std::memcpy(to, from, std::size_t(clip.w) * std::size_t(bpp));
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
}

void layerCacheInvalidate() { _valid = false; }

void layerCacheRelease() {
  _cache.reset();
  _valid = false;
  _holding = false;
}

unsigned layerCacheDraws() { return _draws; }
