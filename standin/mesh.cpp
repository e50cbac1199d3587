/*
 * Builds a mesh by appending elements, and keeps each element's selected flag in step with its
 * kind's list of indices in selection order. An index from a caller is bounds-checked before
 * anything changes, so a bad one throws and leaves the mesh as it was. No method removes an
 * element, so the indices stored in polygons, edges and selections stay valid.
 */
#include "standin/mesh.h"

#include <stdexcept>
#include <string>

namespace quorbel::standin {

namespace {

template <class Element>
Element &at(std::vector<Element> &elements, int index, const char *kind) {
    // With three elements, 0 to 2 pass, while -1 and 3 throw.
    if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) {
        throw std::out_of_range(std::string(kind) + " index " + std::to_string(index) + " is out of range (" +
                                std::to_string(elements.size()) + " in the mesh)");
    }
    return elements[static_cast<std::size_t>(index)];
}

template <class Element>
void select(std::vector<Element> &elements, std::vector<int> &order, int index, const char *kind) {
    Element &element = at(elements, index, kind);
    // The flag spares a search of the order: selecting 4, 2, 4 leaves 4, 2.
    if (!element.selected) {
        element.selected = true;
        order.push_back(index);
    }
}

template <class Element>
void deselect(std::vector<Element> &elements, std::vector<int> &order) {
    // Visits just the selected elements; select() has already checked these indices.
    for (int index : order) {
        elements[static_cast<std::size_t>(index)].selected = false;
    }
    order.clear();
}

}  // namespace

int Mesh::addPoint(const Position &position) {
    points_.push_back({position, false});
    return static_cast<int>(points_.size() - 1);
}

int Mesh::addPolygon(std::uint32_t type, std::vector<int> points, std::uint32_t flags) {
    // Points must exist before their polygon; an empty list or repeated points pass.
    for (int point : points) {
        at(points_, point, "point");
    }
    polygons_.push_back({type, std::move(points), flags, false});
    return static_cast<int>(polygons_.size() - 1);
}

int Mesh::addEdge(int first, int second) {
    // Equal ends are accepted.
    at(points_, first, "point");
    at(points_, second, "point");
    edges_.push_back({first, second, false});
    return static_cast<int>(edges_.size() - 1);
}

void Mesh::selectPoint(int index) { select(points_, pointSelection_, index, "point"); }
void Mesh::selectPolygon(int index) { select(polygons_, polygonSelection_, index, "polygon"); }
void Mesh::selectEdge(int index) { select(edges_, edgeSelection_, index, "edge"); }

void Mesh::deselectAll() {
    deselect(points_, pointSelection_);
    deselect(polygons_, polygonSelection_);
    deselect(edges_, edgeSelection_);
}

void Mesh::setPosition(int point, const Position &position) { at(points_, point, "point").position = position; }

}  // namespace quorbel::standin
