// MeshFile: picks the format by the file name, reads regular files only, and replaces targets whole.
#include "meshio/mesh_file.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "interface/host_api.h"
#include "meshio/formats.h"
#include "meshio/output_file.h"
#include "meshio/read_file.h"
#include "text/visible.h"

namespace fs = std::filesystem;

namespace quorbel::meshio {

namespace {

// Only A to Z change, whatever the locale, so ".OBJ" becomes ".obj" while other bytes, such as
// those of UTF-8 text, stay as they are.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Throws at the first NaN or infinity, naming the point by its index from 0. With `only` null
// every point is looked at; otherwise just the marked ones, and `only` must then have an entry for
// each point.
void checkFinite(const std::vector<Position> &points, const std::vector<bool> *only, const std::string &name) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (only != nullptr && !(*only)[i]) {
            continue;
        }
        for (double coordinate : points[i]) {
            if (!std::isfinite(coordinate)) {
                throw MeshFileError(name + ": point " + std::to_string(i) +
                                    " has a coordinate that is not a finite number");
            }
        }
    }
}

// "1 curve becomes a line", "2 curves become lines".
std::string counted(std::size_t count, std::string_view one, std::string_view many) {
    // Just a count of 1 takes the singular, so 0 would read as "0 curves become lines"; callers
    // skip a zero count themselves.
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Text from the file, in a line for the user: visible, and cut short when it is long.
std::string shown(std::string_view text) {
    // The limit counts bytes of the raw text, before it is made visible: 24 bytes are shown whole,
    // 25 become the first 24 and "...". Cutting first keeps an escape made by `visible` from being
    // split.
    constexpr std::size_t kLongest = 24;
    return text.size() <= kLongest ? detail::visible(text) : detail::visible(text.substr(0, kLongest)) + "...";
}

// "other lines dropped: 4 vt, 1 vn" (or without the counts), nothing when there were none.
void addKinds(std::vector<std::string> &lines, std::string_view what, const detail::KindCounts &counts,
              bool withCounts) {
    if (counts.empty()) {
        return;
    }
    std::string line(what);
    line += ": ";
    for (std::size_t i = 0; i < counts.kinds.size(); ++i) {
        line += i == 0 ? "" : ", ";
        if (withCounts) {
            line += std::to_string(counts.kinds[i].second) + " ";
        }
        line += shown(counts.kinds[i].first);
    }
    if (counts.ofOtherKinds != 0) {
        line += ", and " + std::to_string(counts.ofOtherKinds) + " more";
    }
    lines.push_back(std::move(line));
}

std::vector<std::string> unreadOf(const detail::ObjContents &contents) {
    std::vector<std::string> lines;
    addKinds(lines, "other lines dropped", contents.otherLines, true);
    if (contents.pointsWithExtras != 0) {
        lines.push_back(counted(contents.pointsWithExtras, "point's w or colour values dropped",
                                "points' w or colour values dropped"));
    }
    return lines;
}

std::vector<std::string> unreadOf(const detail::Lwo2Contents &contents) {
    std::vector<std::string> lines;
    // A single layer loses nothing when layers are merged, so it gets no line.
    if (contents.layers.size() > 1) {
        lines.push_back(std::to_string(contents.layers.size()) + " layers become one");
    }
    addKinds(lines, "polygons of other types dropped", contents.otherPolygons, true);
    // How many chunks of a kind a file has says little to its user.
    addKinds(lines, "other chunks dropped", contents.otherChunks, false);
    return lines;
}

// What the plain OBJ writer does to polygons and sets that OBJ cannot hold.
std::vector<std::string> objLosses(const PolygonArrays &polygons, const std::vector<SelectionSet> &sets) {
    std::size_t empty = 0;
    std::size_t onePoint = 0;
    std::size_t curves = 0;
    std::size_t patches = 0;
    std::size_t bones = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        const std::uint32_t type = polygons.types[i];
        // The point count is tested before the type, so each polygon lands in one tally at most: a
        // curve with one point counts as a one-point polygon, not as a curve that becomes a line.
        // Polygons of a type not tested here are not reported.
        if (polygons.pointCount(i) == 0) {
            ++empty;
        } else if (polygons.pointCount(i) == 1) {
            ++onePoint;
        } else if (type == QB_POLYGON_CURVE) {
            ++curves;
        } else if (type == QB_POLYGON_PATCH) {
            ++patches;
        } else if (type == QB_POLYGON_BONE) {
            ++bones;
        }
    }
    std::vector<std::string> lines;
    const auto add = [&lines](std::size_t count, std::string_view one, std::string_view many) {
        if (count != 0) {
            lines.push_back(counted(count, one, many));
        }
    };
    add(curves, "curve becomes a line", "curves become lines");
    add(patches, "patch becomes a face", "patches become faces");
    add(bones, "skelegon becomes a line", "skelegons become lines");
    // A one-point polygon is written as a point element, which reads back as no polygon.
    add(onePoint, "one-point polygon dropped (OBJ keeps it only as a point element)",
        "one-point polygons dropped (OBJ keeps them only as point elements)");
    add(empty, "empty polygon dropped", "empty polygons dropped");
    if (!sets.empty()) {
        // The count in the line covers all the sets, while the names stop at four. Six sets a to f
        // give: 6 selection sets dropped ("a", "b", "c", "d", and 2 more).
        constexpr std::size_t kMostNames = 4;
        std::string names;
        for (std::size_t i = 0; i < sets.size() && i < kMostNames; ++i) {
            names += (i == 0 ? "\"" : ", \"") + shown(sets[i].name) + "\"";
        }
        if (sets.size() > kMostNames) {
            names += ", and " + std::to_string(sets.size() - kMostNames) + " more";
        }
        lines.push_back(counted(sets.size(), "selection set dropped", "selection sets dropped") + " (" + names + ")");
    }
    return lines;
}

// What LWO2's 32-bit floats do to the coordinates. One beyond their range is left out:
// the write refuses it.
std::vector<std::string> lwo2Losses(const std::vector<Position> &points) {
    std::size_t rounded = 0;
    double largest = 0;
    for (const Position &point : points) {
        for (const double coordinate : point) {
            // Written as a negated <= so that NaN, which fails every comparison, is skipped along
            // with infinities and values that are too large. It has to come before the cast below,
            // as converting a double outside the range of float is undefined.
            if (!(std::fabs(coordinate) <= static_cast<double>(FLT_MAX))) {
                continue;
            }
            // Going to float and back shows what is lost: 0.5 is exact and gives 0, while 0.1
            // comes back as about 0.10000000149, a change printed as 1.49e-09.
            const double change = std::fabs(static_cast<double>(static_cast<float>(coordinate)) - coordinate);
            if (change != 0) {
                ++rounded;
                largest = std::max(largest, change);
            }
        }
    }
    if (rounded == 0) {
        return {};
    }
    char change[32];
    static_cast<void>(std::snprintf(change, sizeof change, "%.3g", largest));
    return {counted(rounded, "coordinate rounds to a 32-bit float (a change of ",
                    "coordinates round to 32-bit floats (the largest change ") +
            change + ")"};
}

}  // namespace

// Appends one polygon; `first` points to `count` indices and must not point into `points` itself,
// which may be reallocated by the insert. A count of 0 is fine and adds an empty polygon.
void PolygonArrays::add(std::uint32_t type, const int *first, std::size_t count, std::uint32_t polygonFlags) {
    // Offsets into `points` are stored in 32 bits. Subtracting from the limit avoids the overflow
    // that adding the two sizes could bring, and testing before the first change leaves the arrays
    // as they were when this throws.
    if (count > std::numeric_limits<std::uint32_t>::max() - points.size()) {
        throw MeshFileError("more polygon points than can be numbered");
    }
    points.insert(points.end(), first, first + count);
    // What is stored is the end of this polygon, which is also where the next one begins: on empty
    // arrays, a triangle and then a quad append 3 and 7. The points must therefore be inserted
    // first.
    starts.push_back(static_cast<std::uint32_t>(points.size()));
    types.push_back(type);
    flags.push_back(polygonFlags);
}

// Each record gets its own copy of its points, so this costs an allocation for nearly every
// polygon; `of` goes the other way, in the same order.
std::vector<Polygon> PolygonArrays::records() const {
    std::vector<Polygon> polygons;
    polygons.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        polygons.push_back({types[i], std::vector<int>(pointsOf(i), pointsOf(i) + pointCount(i)), flags[i]});
    }
    return polygons;
}

PolygonArrays PolygonArrays::of(const std::vector<Polygon> &polygons) {
    PolygonArrays arrays;
    for (const Polygon &polygon : polygons) {
        arrays.add(polygon.type, polygon.points.data(), polygon.points.size(), polygon.flags);
    }
    return arrays;
}

// Goes by the last extension alone and never opens the file: "a.obj.lwo" is LWO2, and a file named
// just ".obj" is refused, since std::filesystem sees no extension in it.
Format formatOf(const fs::path &path) {
    const std::string extension = lowerCase(path.extension().string());
    if (extension == ".obj") {
        return Format::Obj;
    }
    if (extension == ".lwo") {
        return Format::Lwo2;
    }
    throw MeshFileError(text::visible(path) + ": not a mesh file name (it must end in .obj or .lwo)");
}

MeshFile MeshFile::read(const fs::path &path) { return readKeeping(path, Polygons::Kept); }

MeshFile MeshFile::readKeeping(const fs::path &path, Polygons polygons) {
    // Settled first, so a name with the wrong extension is refused before anything is read.
    const Format format = formatOf(path);
    std::string bytes;
    FileStamp stamp;
    try {
        bytes = readStampedFile(stamp, path);
    } catch (const InputFileError &error) {
        throw MeshFileError(error.what());
    }
    // Size and hash have to be taken here, as the next statement moves the bytes away.
    const detail::ReadFile source{path, bytes.size(), detail::contentHash(bytes), stamp};
    MeshFile file = parse(std::move(bytes), format, text::visible(path), polygons);
    // The bytes are most of what reading holds, and the command and its moves come next.
    std::string().swap(file.bytes_);
    // From now on `writeTo` gets its source through this record. Without it, it would fall back to
    // `bytes_`, which has just been emptied.
    file.source_ = source;
    return file;
}

// Called directly, it leaves `source_` unset and keeps the bytes in the object, and a write in the
// same format copies from them.
MeshFile MeshFile::parse(std::string bytes, Format format, const std::string &name, Polygons polygons) {
    MeshFile file;
    file.format_ = format;
    file.polygonsKept_ = polygons == Polygons::Kept;
    if (format == Format::Obj) {
        detail::ObjContents contents = detail::parseObj(bytes, name, file.polygonsKept_);
        file.points_ = std::move(contents.points);
        file.polygons_ = std::move(contents.polygons);
        file.vertexLineStarts_ = std::move(contents.vertexLineStarts);
        file.unread_ = unreadOf(contents);
        // An OBJ file counts as one layer holding everything. The sizes are those of the members,
        // so these must be filled before.
        file.layers_.push_back(
            {0, "", 0, static_cast<int>(file.points_.size()), 0, static_cast<int>(file.polygons_.size())});
    } else {
        detail::Lwo2Contents contents = detail::parseLwo2(bytes, name, file.polygonsKept_);
        // Has to run before the moves below: it counts `contents.layers`, which would be empty
        // afterwards.
        file.unread_ = unreadOf(contents);
        file.points_ = std::move(contents.points);
        file.polygons_ = std::move(contents.polygons);
        file.selectionSets_ = std::move(contents.selectionSets);
        file.layers_ = std::move(contents.layers);
        file.pointsOffsets_ = std::move(contents.pointsOffsets);
        file.boxes_ = std::move(contents.boxes);
    }
    file.bytes_ = std::move(bytes);
    // One entry for each point, in the order of `points_`; `movedCount_` is the number of entries
    // that are true.
    file.moved_.assign(file.points_.size(), false);
    return file;
}

// The records are built at the first call and kept, so that call changes the object although the
// method is const. Later calls return the same vector.
const std::vector<Polygon> &MeshFile::polygons() const {
    if (!polygonsKept_) {
        throw std::logic_error("the mesh was read without its polygons");
    }
    if (!polygonRecords_) {
        polygonRecords_ = polygons_.records();
    }
    return *polygonRecords_;
}

// Takes any coordinates, even NaN; `checkWritable` is what refuses them, at the time of writing.
void MeshFile::setPosition(int point, const Position &position) {
    if (point < 0 || static_cast<std::size_t>(point) >= points_.size()) {
        throw std::out_of_range("point index " + std::to_string(point) + " is out of range (" +
                                std::to_string(points_.size()) + " points in the file)");
    }
    points_[static_cast<std::size_t>(point)] = position;
    // The earlier check no longer covers the points, so the next write has to look at them again.
    writableAs_.reset();
    // Counts points and not calls: moving point 5 twice leaves the count at 1. Putting a point
    // back where it was does not unmark it.
    if (!moved_[static_cast<std::size_t>(point)]) {
        moved_[static_cast<std::size_t>(point)] = true;
        ++movedCount_;
    }
}

void MeshFile::write(const fs::path &path) const {
    const Format format = formatOf(path);
    const std::string name = text::visible(path);
    // Done ahead of the staging, so a mesh that cannot be written is refused before the output is
    // begun.
    checkWritable(format, name);
    try {
        StagedFile(path, [&](ByteSink &sink) { writeTo(sink, format, name); }).commit();
    } catch (const OutputFileError &error) {
        throw MeshFileError(error.what());
    }
}

std::string MeshFile::contents(Format format, const std::string &name) const {
    StringSink sink;
    writeTo(sink, format, name);
    return std::move(sink.text());
}

// Throws if the mesh cannot be written in `format`. In its own format only moved points matter, as
// the rest is copied from the source; in the other format every point is written anew and so every
// point is checked.
void MeshFile::checkWritable(Format format, const std::string &name) const {
    if (format != format_ && !polygonsKept_) {
        throw std::logic_error("a mesh read without its polygons cannot be written in the other format");
    }
    // A caller checks before it stages the file, and writeTo again: the points are looked
    // at once until the next move.
    if (writableAs_ == format) {
        return;
    }
    if (format == format_) {
        if (movedCount_ != 0) {
            checkFinite(points_, &moved_, name);
            if (format_ == Format::Lwo2) {
                detail::checkLwo2Moves(points_, moved_, name);
            }
        }
    } else {
        checkFinite(points_, nullptr, name);
        if (format == Format::Lwo2) {
            detail::checkPlainLwo2(points_, polygons_, name);
        }
    }
    // Reached only when nothing threw, so a refusal is never remembered as a pass. One format is
    // held at a time: checking the other one replaces it.
    writableAs_ = format;
}

void MeshFile::writeTo(ByteSink &sink, Format format, const std::string &name) const {
    checkWritable(format, name);
    if (format == format_) {
        detail::SourceBytes source = source_ ? detail::SourceBytes(*source_, name) : detail::SourceBytes(bytes_);
        // With nothing moved the source is copied byte for byte, including the parts the parser
        // did not understand. Otherwise the patchers work from the source and the marks in
        // `moved_`.
        if (movedCount_ == 0) {
            source.copy(sink, 0, source.size());
        } else if (format_ == Format::Obj) {
            detail::patchObj(sink, source, vertexLineStarts_, points_, moved_);
        } else {
            detail::patchLwo2(sink, source, layers_, pointsOffsets_, boxes_, points_, moved_);
        }
        source.finish();
        return;
    }
    // Nothing of the source is used here, only points and polygons, which is why `checkWritable`
    // insists on kept polygons and `conversionLosses` lists the rest.
    sink.append(format == Format::Obj ? detail::plainObj(points_, polygons_)
                                      : detail::plainLwo2(points_, polygons_, name));
}

std::vector<std::string> MeshFile::conversionLosses(Format target) const {
    // Nothing is lost in the file's own format, even if `unread_` has lines, because `writeTo`
    // starts from the source bytes.
    if (target == format_) {
        return {};
    }
    if (!polygonsKept_) {
        throw std::logic_error("a mesh read without its polygons cannot tell what the other format loses");
    }
    std::vector<std::string> losses =
        target == Format::Obj ? objLosses(polygons_, selectionSets_) : lwo2Losses(points_);
    // What the target cannot hold comes first, then what parsing had already left out.
    losses.insert(losses.end(), unread_.begin(), unread_.end());
    return losses;
}

}  // namespace quorbel::meshio
