#include "change/undo_list.h"

#include "platform/file_system.h"
#include "platform/work_threads.h"

#include <algorithm>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace kvx {

namespace {

// A car's old folder goes after the commit, while the player waits: its big files freed by a
// few threads at once.
constexpr std::size_t removalThreads = 4;

// The old contents of a few files (a change's texts) are removed at the same time: the last link
// of a big file takes a while to free, and at once the waits overlap (five 100 MB texts, about
// 80 ms one after another, 45 ms at once). Many files (an update's) go one after another, since a
// thread each would cost more than it saves.
constexpr std::size_t filesRemovedTogether = 16;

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
    std::vector<UndoList::Step*> kept;
    for (UndoList::Step& step : list.steps)
        if (!step.oldContentPath.empty() && step.kind != UndoList::Step::Kind::CreatedFolder)
            kept.push_back(&step);
    std::vector<std::error_code> errors(kept.size());
    std::vector<char> done(kept.size(), 0);
    const auto discard = [&](std::size_t i) {
        const UndoList::Step& step = *kept[i];
        errors[i] = step.kind == UndoList::Step::Kind::MovedFolder
                        ? removeFolderTree(step.oldContentPath, removalThreads)
                        : removeEntry(step.oldContentPath);
        done[i] = 1;
    };
    const bool fewFiles =
        kept.size() > 1 && kept.size() <= filesRemovedTogether &&
        std::none_of(kept.begin(), kept.end(), [](const UndoList::Step* step) {
            return step->kind == UndoList::Step::Kind::MovedFolder;
        });
    if (fewFiles) {
        FirstFailure failure;
        std::vector<std::function<void()>> removals;
        for (std::size_t i = 0; i < kept.size(); ++i)
            removals.push_back([&discard, i] { discard(i); });
        runTogether(failure, removals);
    }
    // One after another: all of them, or one whose thread could not start.
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!done[i])
            discard(i);
    std::string files;
    std::string folders;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        UndoList::Step& step = *kept[i];
        const bool folder = step.kind == UndoList::Step::Kind::MovedFolder;
        const std::error_code error = errors[i];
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
