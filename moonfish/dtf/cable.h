// Cables for the DTF loss compensation: the built-in list and the user's
// custom cables kept in "/korvale/save/dtf_favorite.dat".
#pragma once

#include <cstddef>
#include <string>

// A row of the cable list: figures as text, loss2G "-" for a cable with
// only the 1 GHz figure.
struct stCABLEROW {
  const char* name;
  const char* velocity;
  const char* loss1G;  // dB per metre at 1 GHz
  const char* loss2G;  // dB per metre at 2 GHz
};

// The built-in list, in list order.
std::size_t cableBuiltinCount();
const stCABLEROW& cableBuiltinGet(std::size_t index);
// Index of the built-in cable of that name, or -1.
int cableBuiltinFind(const char* name);

constexpr const char* DTF_DEFAULT_CABLE = "HFC-12D(1/2\")";

// A row as the list shows it: in feet the velocity as "%.3f" and each loss
// per foot as "%.5f" ("-" for no second figure); in metres unchanged.
struct stCABLETEXT {
  std::string name, velocity, loss1G, loss2G;
};
stCABLETEXT cableDisplayRow(const char* name, const char* velocity, const char* loss1G,
                            const char* loss2G, bool feet);

// Custom cable file: 100-byte records, at most 100.
constexpr std::size_t DTF_FAVORITE_RECORD = 100;
constexpr std::size_t DTF_FAVORITE_MAX = 100;
constexpr std::size_t DTF_FAVORITE_NAME = 40;
constexpr std::size_t DTF_FAVORITE_FIGURE = 20;
constexpr const char* DTF_FAVORITE_FILE = "/korvale/save/dtf_favorite.dat";

struct stDTFFAVORITE {
  char name[DTF_FAVORITE_NAME];
  char velocity[DTF_FAVORITE_FIGURE];
  char loss1G[DTF_FAVORITE_FIGURE];
  char loss2G[DTF_FAVORITE_FIGURE];
};

// Replaces the list by the file's records; 1 when any were read.
int dtfFavoriteLoad();
// Appends a record and rewrites the file. 0 when 100 exist or the file
// could not be written (the record stays in the list then); 1 otherwise.
int dtfFavoriteAdd(const char* name, const char* velocity, const char* loss1G, const char* loss2G);
// Removes the first record with this name and velocity text and rewrites
// the file; 0 when there is none or the write failed.
int dtfFavoriteDelete(const char* name, const char* velocity);
// Writes the whole list to the instrument path; 1, or 0 on failure.
int dtfFavoriteSave(const char* path);
int dtfFavoriteCount();
// A copy of record index; an empty record past the list.
stDTFFAVORITE dtfFavoriteGet(int index);
// Whether a custom cable has this name (the list marks such rows).
bool dtfFavoriteHasName(const char* name);
