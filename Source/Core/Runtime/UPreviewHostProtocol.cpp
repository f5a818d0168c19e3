/*
 * Turns a preview host message into a flat string of bytes and back, and supplies readable names
 * for requests. Writing puts the fields down in one fixed order; reading takes them in the same
 * order through a reader that checks the remaining length before it copies. The two directions
 * share no description of the layout, so a field added to one must be added at the same place in
 * the other.
 */
#include "Runtime/UPreviewHostProtocol.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t MESSAGE_MAGIC = 0x49465048; // "HPFI"

// Indexed by TPreviewHostCommand, so the order must follow the enum. A command added there without
// a name here leaves a null pointer at the end, from which PreviewHostOperationName would build a
// string.
const char* const COMMAND_NAMES[phcCount] = {"",
                                             "SetTime",
                                             "SetLoopEnabled",
                                             "SetLoopStartAudioPosition",
                                             "SetLoopEndAudioPosition",
                                             "StartPlaying",
                                             "StopPlaying",
                                             "DrawFrame",
                                             "GetLastFrameResult",
                                             "SetRunParams",
                                             "ReloadShader",
                                             "CopyFrameToBitmap",
                                             "CopyTextsBitmapToPaintBox",
                                             "GetTextsBitmapInfo",
                                             "GetLastTextPtr",
                                             "GetGLInfo"};

// Copies the object's raw bytes: T must be trivially copyable, and both ends must agree on byte
// order and type sizes.
template <typename T>
void Put(std::string& ATarget, const T& AValue)
{
    ATarget.append(reinterpret_cast<const char*>(&AValue), sizeof AValue);
}

// The length written is that of the text after cutting, so GetText accepts a shortened text.
void PutText(std::string& ATarget, const std::string& AText)
{
    const uint32_t size = static_cast<uint32_t>(std::min(AText.size(), PREVIEW_HOST_MAX_TEXT));
    Put(ATarget, size);
    ATarget.append(AText.data(), size);
}

// Keeps a reference to the bytes, which must outlive it. FOffset moves only after a length check,
// so it never passes the end and the unsigned subtractions cannot wrap.
class TReader {
public:
    explicit TReader(const std::string& ABytes) : FBytes(ABytes) {}
    template <typename T>
    bool Get(T& AValue)
    {
        if (FBytes.size() - FOffset < sizeof AValue)
            return false;
        std::memcpy(&AValue, FBytes.data() + FOffset, sizeof AValue);
        FOffset += sizeof AValue;
        return true;
    }
    bool GetText(std::string& AText)
    {
        uint32_t size = 0;
        if (!Get(size) || size > PREVIEW_HOST_MAX_TEXT || FBytes.size() - FOffset < size)
            return false;
        AText.assign(FBytes.data() + FOffset, size);
        FOffset += size;
        return true;
    }
    bool AtEnd() const { return FOffset == FBytes.size(); }

private:
    const std::string& FBytes;
    size_t FOffset = 0;
};

} // namespace

std::string PreviewHostOperationName(int32_t AKind, int32_t ACommand)
{
    switch (AKind) {
    case phrLoadAudio:
        return "LoadAudio";
    case phrStartRendering:
        return "StartAudioRendering";
    case phrKillRenderer:
        return "KillAudioRendererThread";
    case phrStartRunThread:
        return "StartRunThread";
    case phrEndRunThread:
        return "EndRunThread";
    case phrRunCommand:
        return ACommand > phcNone && ACommand < phcCount ? COMMAND_NAMES[ACommand] : "an unknown command";
    case phrQuit:
        return "Quit";
    default:
        return "an unknown request";
    }
}

// A message with empty texts takes 81 bytes: 69 for the numbers (16 + 1 + 48 + 4) and 12 for three
// zero lengths.
std::string SerialisePreviewHostMessage(const TPreviewHostMessage& AMessage)
{
    std::string bytes;
    Put(bytes, MESSAGE_MAGIC);
    Put(bytes, AMessage.Kind);
    Put(bytes, AMessage.Command);
    Put(bytes, AMessage.QueueResult);
    Put(bytes, static_cast<uint8_t>(AMessage.Result ? 1 : 0));
    for (int64_t value : AMessage.Values)
        Put(bytes, value);
    Put(bytes, AMessage.Number);
    PutText(bytes, AMessage.Info);
    PutText(bytes, AMessage.Texts[0]);
    PutText(bytes, AMessage.Texts[1]);
    return bytes;
}

// Reads into a local message, so AMessage keeps its content when the bytes are refused. Once good
// is false no further field is read, and bytes left over at the end also count as a failure.
bool DeserialisePreviewHostMessage(const std::string& ABytes, TPreviewHostMessage& AMessage)
{
    TReader reader(ABytes);
    uint32_t magic = 0;
    uint8_t result = 0;
    TPreviewHostMessage message;
    bool good = reader.Get(magic) && magic == MESSAGE_MAGIC && reader.Get(message.Kind) && reader.Get(message.Command) &&
                reader.Get(message.QueueResult) && reader.Get(result) && result <= 1;
    for (int64_t& value : message.Values)
        good = good && reader.Get(value);
    good = good && reader.Get(message.Number) && reader.GetText(message.Info) && reader.GetText(message.Texts[0]) &&
           reader.GetText(message.Texts[1]) && reader.AtEnd();
    if (!good)
        return false;
    message.Result = result != 0;
    AMessage = std::move(message);
    return true;
}
