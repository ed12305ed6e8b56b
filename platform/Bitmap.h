#pragma once
#include <QPixmap>
#include <QString>
#include <optional>

namespace platform {

// Loads a .bmp file with the BMP reader, whatever the file's name, the colour of its
// bottom-left pixel drawn transparent. nullopt for a missing file, anything but a regular file,
// one that is no bitmap, and one that holds less pixel data than its header promises.
std::optional<QPixmap> LoadBitmap(const QString& path);

} // namespace platform
