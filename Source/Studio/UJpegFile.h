#pragma once

// Saving an image as a JPEG file (quality 90) the way every file of the studio is saved:
// encoded in memory, then written through a temporary file renamed over the target, so
// that a failure leaves an existing file as it was. The studio's screenshot and the
// console's frame export share it.

#include <string>

class QImage;

// Raises EFOpenError or EWriteError naming the file and the reason (or Exception when
// the image cannot be encoded).
void SaveImageAsJpeg(const QImage& AImage, const std::string& AFileName);
