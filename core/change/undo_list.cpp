#include "change/undo_list.h"

#include "platform/file_system.h"

#include <set>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A car's old folder goes after the commit, while the player waits: its big files freed by a
// few threads at once.
constexpr std::size_t removalThreads = 4;

std::error_code undoStep(const UndoList::Step& step) {
    switch (step.kind) {
    case UndoList::Step::Kind::CreatedFolder:
        return removeFolderTree(step.path);
    case UndoList::Step::Kind::CopiedFile:
        return removeEntry(step.path);
    case UndoList::Step::Kind::ReplacedFile:
        if (step.oldContentPath.empty())
            return removeEntry(step.path);
        return restoreKeptFile({step.oldContentPath, step.path});
    case UndoList::Step::Kind::MovedFolder:
        return moveEntry(step.oldContentPath, step.path);
    }
    return {};
}

} // namespace

std::vector<fs::path> undo(UndoList& list) {
    std::vector<fs::path> left;
    std::vector<UndoList::Step> kept;
    for (auto it = list.steps.rbegin(); it != list.steps.rend(); ++it) {
        // Whatever cannot be put back is reported by name in the change's error, with the
        // failure that started the undo.
        if (undoStep(*it)) {
            left.push_back(it->path);
            kept.insert(kept.begin(), *it);
        }
    }
    list.steps = std::move(kept);
    return left;
}

std::vector<fs::path> foldersOf(const UndoList& list) {
    std::set<fs::path> folders;
    for (const UndoList::Step& step : list.steps)
        folders.insert(step.path.parent_path());
    return {folders.begin(), folders.end()};
}

std::string discardOldContents(UndoList& list) {
    std::string files;
    std::string folders;
    for (UndoList::Step& step : list.steps) {
        if (step.oldContentPath.empty() || step.kind == UndoList::Step::Kind::CreatedFolder)
            continue;
        const bool folder = step.kind == UndoList::Step::Kind::MovedFolder;
        const std::error_code error = folder ? removeFolderTree(step.oldContentPath, removalThreads)
                                             : removeEntry(step.oldContentPath);
        if (error) {
            const std::string line = utf8Of(step.oldContentPath) + ": " + reasonOf(error) + ".";
            if (folder)
                folders += "\nThe car's old folder could not be deleted: " + line;
            else
                files += "\n" + line;
        }
        step.oldContentPath.clear();
    }
    std::string left;
    if (!files.empty())
        left = "These copies of old game files could not be removed:" + files;
    left += folders;
    if (!left.empty() && left.front() == '\n')
        left.erase(0, 1);
    return left;
}

std::string undoReport(const std::vector<fs::path>& left, std::string_view whenNothingLeft) {
    if (left.empty())
        return std::string(whenNothingLeft) + ": the game was left as it was.";
    std::string report = "The game could not be put back as it was. Left changed:";
    for (const fs::path& path : left) {
        report += '\n';
        report += utf8Of(path);
    }
    return report;
}

} // namespace kvx
