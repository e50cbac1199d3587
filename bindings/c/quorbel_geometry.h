/* The Quorbel geometry as a C library: each command's computation with its options, the
 * three measurements, and the texts of the commands and their option panels, for a
 * binding in another language (the Blender add-on loads it with ctypes).
 *
 * Every function is safe to call from any thread at any time: the library keeps no
 * state and allocates nothing. Where a computation needs records of its own, the caller
 * lends `work`: QG_WORK_DOUBLES_PER_POINT doubles a point (or QG_WORK_DOUBLES_PER_EDGE
 * an edge), aligned as doubles are, not read before it is written, and left unspecified.
 *
 * Points are `count` triples x, y, z of doubles, one after another, in the order the
 * selection delivers them. A command writes the new positions in place and marks each
 * point it moved in `r_moved` (count bytes, 1 moved, 0 not; may be null) only when it
 * returns QG_OK: on any other result neither array is written. Every position written is
 * finite.
 *
 * Every function but the two version queries and qg_result_text gives a result code
 * (QG_OK or why not, which qg_result_text tells) and hands its values back through the
 * r_ parameters, which it writes only on QG_OK. Texts are static, NUL-terminated UTF-8 and live as long as the
 * library stays loaded; the caller never frees them. */
#ifndef QUORBEL_GEOMETRY_H
#define QUORBEL_GEOMETRY_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(QG_BUILDING_LIBRARY)
#define QG_API __declspec(dllexport)
#else
#define QG_API __declspec(dllimport)
#endif
#else
#define QG_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Raised when a function's contract changes or one is removed; qg_abi_version tells the
 * loaded library's. */
#define QG_ABI_VERSION 2

#define QG_WORK_DOUBLES_PER_POINT 4
#define QG_WORK_DOUBLES_PER_EDGE 12

/* Results. A refusal's text, as the command shows it, is qg_refusal_text's. */
enum {
    QG_OK = 0,
    QG_TOO_FEW = 1,            /* fewer points than the command's minimum */
    QG_TOO_FEW_FOR_CORNER = 2, /* SetRightAngle's crosNB and flatN- with no point after the corner */
    QG_NO_PLANE = 3,           /* SetDivAngle: the first three points are collinear or coincident */
    QG_NO_ELLIPSE = 4,         /* SetVecByEllipseAngle: the first three points define no ellipse */
    QG_NOT_SHARED = 5,         /* GetAngle: the two edges share no point */
    QG_NO_EDGE = 6,            /* GetLength: no edge to sum */
    QG_NO_POLYGON = 7,         /* GetLength: no face to measure */
    QG_ONE_POINT_POLYGON = 8,  /* GetLength: a face of fewer than two points */
    QG_OUT_OF_RANGE = 9,       /* a new position or a measured value would not be finite */
    QG_BAD_OPTION = 10,        /* a mode or pairing index that names none (the command then does nothing) */
    QG_BAD_ARGUMENT = 11,      /* a null array, a negative count, an index outside its enumeration */
    QG_NO_INVERSE = 12,        /* qg_unplace_points: the placement has no inverse (a scale of zero) */
    QG_SILENT = 13,            /* qg_refusal_text: the command shows nothing for that refusal */
    QG_NO_VALUE = 14,          /* qg_list_value: the item has no value of its own ("var") */
    QG_RESULT_COUNT = 15
};

/* The commands, in the order the host lists them. */
enum {
    QG_SET_QUORBEL = 0,
    QG_SET_RIGHT_ANGLE = 1,
    QG_SET_VEC_BY_ELLIPSE_ANGLE = 2,
    QG_SET_DIV_ANGLE = 3,
    QG_GET_LENGTH = 4,
    QG_GET_ANGLE = 5,
    QG_MOV_PNT_CRV_INTERP_POS = 6,
    QG_COMMAND_COUNT = 7
};

/* The panels' single texts, for qg_text. */
enum {
    QG_TEXT_SET_QUORBEL_TITLE = 0,
    QG_TEXT_SET_QUORBEL_LENGTH_LABEL = 1,
    QG_TEXT_SET_QUORBEL_PAIRING_LABEL = 2,
    QG_TEXT_SET_QUORBEL_CLIPBOARD_LABEL = 3,
    QG_TEXT_SET_RIGHT_ANGLE_TITLE = 4,
    QG_TEXT_SET_RIGHT_ANGLE_ANGLE_LABEL = 5,
    QG_TEXT_SET_VEC_BY_ELLIPSE_ANGLE_TITLE = 6,
    QG_TEXT_SET_VEC_BY_ELLIPSE_ANGLE_ANGLE_LABEL = 7,
    QG_TEXT_COPIED = 8, /* shown after a measured value once it is on the clipboard */
    QG_TEXT_COUNT = 9
};

/* The panels' lists, for qg_list_count, qg_list_item and qg_list_value. */
enum {
    QG_LIST_SET_QUORBEL_INITIAL = 0,            /* "1stSet", "Recent": where the length field opens */
    QG_LIST_SET_QUORBEL_PAIRING = 1,            /* the pairing rules, by pairing index */
    QG_LIST_SET_QUORBEL_PRESETS = 2,            /* the preset lengths' labels; values in metres */
    QG_LIST_SET_RIGHT_ANGLE_MODES = 3,          /* the modes, by mode index */
    QG_LIST_SET_VEC_BY_ELLIPSE_ANGLE_STEPS = 4, /* the step buttons' labels; values in degrees, none for "var" */
    QG_LIST_COUNT = 5
};

/* The values a newly loaded panel opens with, for qg_initial_value. */
enum {
    QG_INITIAL_SET_QUORBEL_LENGTH = 0,            /* metres */
    QG_INITIAL_SET_QUORBEL_INITIAL_CHOICE = 1,    /* an index into QG_LIST_SET_QUORBEL_INITIAL */
    QG_INITIAL_SET_RIGHT_ANGLE_MODE = 2,          /* an index into QG_LIST_SET_RIGHT_ANGLE_MODES */
    QG_INITIAL_SET_RIGHT_ANGLE_ANGLE = 3,         /* degrees */
    QG_INITIAL_SET_VEC_BY_ELLIPSE_ANGLE_STEP = 4, /* degrees */
    QG_INITIAL_COUNT = 5
};

/* QG_ABI_VERSION as the loaded library was built. */
QG_API int32_t qg_abi_version(void);
/* The release the library belongs to, "major.minor.patch.tweak". */
QG_API const char *qg_version(void);
/* What a result code means, in a few words; a text for every code, "unknown result" for
 * one that is none. */
QG_API const char *qg_result_text(int32_t result);

/* ---- Texts and values of the commands and panels. QG_BAD_ARGUMENT for an index outside
 * its enumeration or a null r_ parameter. ---- */

/* The command's name as the host lists it. */
QG_API int32_t qg_command_name(int32_t command, const char **r_name);
/* The fewest points the command works on (in points mode, for a measuring command). */
QG_API int32_t qg_command_minimum(int32_t command, int32_t *r_minimum);
/* What the command shows for that refusal; QG_SILENT where it refuses without a word,
 * QG_BAD_ARGUMENT where the command never gives that result. */
QG_API int32_t qg_refusal_text(int32_t command, int32_t result, const char **r_text);
QG_API int32_t qg_text(int32_t text, const char **r_text);
/* The number of items of a list. */
QG_API int32_t qg_list_count(int32_t list, int32_t *r_count);
QG_API int32_t qg_list_item(int32_t list, int32_t index, const char **r_text);
/* An item's value (see the list); QG_NO_VALUE for an item without one. */
QG_API int32_t qg_list_value(int32_t list, int32_t index, double *r_value);
QG_API int32_t qg_initial_value(int32_t which, double *r_value);

/* ---- The placing commands. `work`: QG_WORK_DOUBLES_PER_POINT * count doubles. ---- */

/* SetQuorbel: the second point of each pair by `pairing` (an index into
 * QG_LIST_SET_QUORBEL_PAIRING) moved along the line from the first to `length`. */
QG_API int32_t qg_set_quorbel(double *points, int32_t count, int32_t pairing, double length, double *work,
                              uint8_t *r_moved);
/* The length field's "1stSet" value: the distance of the first pair of the pairing the
 * panel preselects for `count` points ("1:n/2" for odd counts, "1 : 2" for even).
 * QG_TOO_FEW for fewer than two points, QG_OUT_OF_RANGE for a distance that is not
 * finite. */
QG_API int32_t qg_first_pair_length(const double *points, int32_t count, double *work, double *r_length);
/* The pairing the panel preselects for `count` points (QG_BAD_ARGUMENT for a negative
 * count). */
QG_API int32_t qg_preselected_pairing(int32_t count, int32_t *r_pairing);

/* SetRightAngle in `mode` (an index into QG_LIST_SET_RIGHT_ANGLE_MODES); `angle` is the
 * panel's rot field in degrees, and rotCB turns to its negation as the panel does. For
 * rotCB, the text the command shows is written to r_message (capacity bytes, may be
 * null); otherwise r_message gets the empty text. */
QG_API int32_t qg_set_right_angle(double *points, int32_t count, int32_t mode, double angle, double *work,
                                  uint8_t *r_moved, char *r_message, int32_t message_capacity);

/* SetVecByEllipseAngle with the step `step` in degrees; its text goes to r_message. */
QG_API int32_t qg_set_vec_by_ellipse_angle(double *points, int32_t count, double step, double *work, uint8_t *r_moved,
                                           char *r_message, int32_t message_capacity);
/* The "var" button's step in degrees: the one that divides the quarter ellipse evenly for
 * `count` selected points, 90 / (count - 2). QG_TOO_FEW below the command's minimum,
 * where the command places nothing. */
QG_API int32_t qg_ellipse_even_step(int32_t count, double *r_step);

/* SetDivAngle; its text (the step and the axis) goes to r_message. */
QG_API int32_t qg_set_div_angle(double *points, int32_t count, double *work, uint8_t *r_moved, char *r_message,
                                int32_t message_capacity);

/* MovPntCrvInterpPos. */
QG_API int32_t qg_mov_pnt_crv_interp_pos(double *points, int32_t count, double *work, uint8_t *r_moved);

/* ---- The measurements. r_value is written only on QG_OK, and is then finite. ---- */

/* GetLength in points mode: the open path through the points. `work`:
 * QG_WORK_DOUBLES_PER_POINT * count doubles. */
QG_API int32_t qg_path_length(const double *points, int32_t count, double *work, double *r_value);
/* GetLength of a face: its perimeter, closed from the last point back to the first.
 * `work`: QG_WORK_DOUBLES_PER_POINT * (count + 1) doubles. */
QG_API int32_t qg_perimeter(const double *points, int32_t count, double *work, double *r_value);
/* GetLength in edges mode: the sum of the edges' lengths. `edges`: count sextuples, the
 * first point's x, y, z then the second's. `work`: QG_WORK_DOUBLES_PER_EDGE * count. */
QG_API int32_t qg_edge_length_sum(const double *edges, int32_t count, double *work, double *r_value);
/* GetAngle in points mode: degrees at the second of the first three points. */
QG_API int32_t qg_angle_at_vertex(const double *points, int32_t count, double *r_value);
/* GetAngle in edges mode: degrees between two edges (`edges` as for
 * qg_edge_length_sum, two of them) at the point they share, found by the identifiers
 * `vertex_ids`: the first edge's two points, then the second's. */
QG_API int32_t qg_edges_angle(const double *edges, const int64_t *vertex_ids, double *r_value);
/* A measured value as the clipboard gets it ("%.16g"); QG_OUT_OF_RANGE, with nothing
 * written, for a value that is not finite; r_text gets at most `capacity` bytes, 40 are
 * always enough. */
QG_API int32_t qg_format_value(double value, char *r_text, int32_t capacity);

/* ---- Between an object's space and the world's. ---- */

/* `placement` is 12 doubles: the first three rows of the object's 4x4 matrix, row by row,
 * which takes a point p of the object to the world's M p. Each point becomes M p;
 * QG_OUT_OF_RANGE, with nothing written, where one would not be finite. */
QG_API int32_t qg_place_points(double *points, int32_t count, const double *placement);
/* The way back: each point becomes M^-1 p. QG_NO_INVERSE where M has none (a scale of
 * zero on some axis), QG_OUT_OF_RANGE where a point would not be finite; nothing is
 * written on either. */
QG_API int32_t qg_unplace_points(double *points, int32_t count, const double *placement);

/* ---- Between a host's 32-bit positions and the points. ---- */

/* The positions of the vertices order[0 .. count) into points, as doubles, from
 * `positions` (vertex_count triples of floats). QG_BAD_ARGUMENT, with nothing written,
 * when an index is outside the vertices. */
QG_API int32_t qg_gather_points(const float *positions, int32_t vertex_count, const int32_t *order, int32_t count,
                                double *points);
/* The indices of the selected vertices (select[i] != 0) in index order into r_order,
 * which has room for vertex_count, and their number into r_count. */
QG_API int32_t qg_selected_indices(const uint8_t *select, int32_t vertex_count, int32_t *r_order, int32_t *r_count);
/* The moved points written back to the vertices order[i], each coordinate rounded to
 * the nearest float. QG_OUT_OF_RANGE, with nothing written, when a rounded coordinate
 * would not be finite (a double beyond the floats); gives in r_written the number of
 * vertices written (may be null). */
QG_API int32_t qg_scatter_points(const double *points, const uint8_t *moved, const int32_t *order, int32_t count,
                                 float *positions, int32_t vertex_count, int32_t *r_written);

#ifdef __cplusplus
}
#endif

#endif /* QUORBEL_GEOMETRY_H */
