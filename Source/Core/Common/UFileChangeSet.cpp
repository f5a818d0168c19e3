/*
 * Collects new file texts in memory and writes them out in one step, skipping files whose bytes
 * already match. Text and SetText work on a pending list searched by file name, and Commit hands
 * its entries one after another to SaveStringToFileIfChanged, which compares with the disk before
 * it writes.
 */
#include "UFileChangeSet.h"

#include "UTextFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Whether the file holds exactly AText, compared without reading more than its size.
bool FileHoldsExactly(const std::string& AFileName, std::string_view AText)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(AFileName, error);
    if (error || size != AText.size())
        return false;
    std::ifstream in(AFileName, std::ios::binary);
    if (!in)
        return false;
    std::string contents(AText.size(), '\0');
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    // The count guards against a file that shrank after its size was taken.
    return in.gcount() == static_cast<std::streamsize>(contents.size()) && contents == AText;
}

} // namespace

bool SaveStringToFileIfChanged(const std::string& AFileName, std::string_view AText)
{
    if (FileHoldsExactly(AFileName, AText))
        return false;
    SaveStringToFileAtomically(AFileName, AText);
    return true;
}

const TFileChangeSet::TPendingFile* TFileChangeSet::Find(const std::string& AFileName) const
{
    auto found = std::find_if(FFiles.begin(), FFiles.end(),
                              [&](const TPendingFile& AFile) { return AFile.FileName == AFileName; });
    return found == FFiles.end() ? nullptr : &*found;
}

std::string TFileChangeSet::Text(const std::string& AFileName) const
{
    if (const TPendingFile* pending = Find(AFileName))
        return pending->Text;
    return LoadFileToString(AFileName);
}

void TFileChangeSet::SetText(const std::string& AFileName, std::string AText)
{
    // Replacing the text in place keeps the file's position: setting A, B and A again commits A,
    // then B.
    if (auto* pending = const_cast<TPendingFile*>(Find(AFileName)))
        pending->Text = std::move(AText);
    else
        FFiles.push_back({AFileName, std::move(AText)});
}

std::vector<std::string> TFileChangeSet::Commit()
{
    std::vector<std::string> written;
    // The list is emptied before the first write, so when a write throws, the remaining texts are
    // dropped and a second Commit does not retry them.
    std::vector<TPendingFile> files = std::move(FFiles);
    FFiles.clear();
    for (const TPendingFile& file : files)
        if (SaveStringToFileIfChanged(file.FileName, file.Text))
            written.push_back(file.FileName);
    return written;
}
