// Access to the pictures compiled into the halvora_pictures library:
// animation frames, button glyphs, the error sign, icons and the logo.
#pragma once

#include <QString>

// Registers the picture resources. The library is static, so a program must
// call this once (after creating its application object, before the first
// picture is loaded); calling it again does no harm.
void HalvoraInitPictures();

// Resource path of a picture by its name, e.g. "AnimCopy_3" gives
// ":/pictures/AnimCopy_3.png".
QString HalvoraPicturePath(const char* name);
