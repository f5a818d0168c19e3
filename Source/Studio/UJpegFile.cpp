/*
 * Encodes the image in memory before the target is touched, so a null image or a failed encoding
 * throws without any file being written.
 */
#include "UJpegFile.h"

#include "Common/UExceptions.h"
#include "Common/UTextFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

void SaveImageAsJpeg(const QImage& AImage, const std::string& AFileName)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (AImage.isNull() || !AImage.save(&buffer, "JPEG", 90))
        throw Exception("Cannot save \"" + AFileName + "\": the image could not be encoded as JPEG.");
    SaveStringToFileAtomically(AFileName, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}
