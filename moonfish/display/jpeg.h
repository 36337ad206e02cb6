// Screenshots: a surface written as a baseline JPEG.
#pragma once

#include <SDL.h>

#include <string>

constexpr int SCREEN_JPEG_QUALITY = 85;
constexpr int SCREEN_MAX_INTERNAL = 100;
constexpr const char* SCREEN_FOLDER = "/korvale/save/screen/";
constexpr const char* SCREEN_FOLDER_USB = "/mnt/usb/SavedScreen/";

// Writes the top 480 rows of a 16- or 32-bit surface to the instrument path;
// 1, or 0 when refused (the internal folder is full) or not written.
int screenSave(SDL_Surface* surface, const std::string& instrumentPath, int quality);
// ".jpg" files of a folder, newest last (the viewer's choice until the file list exists).
std::string screenNewestFile(const std::string& instrumentFolder);
