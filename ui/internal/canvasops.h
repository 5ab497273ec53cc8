// The canvas operations that canvas.cpp dispatches to canvasmaps.cpp (sizes,
// maps, properties, titles, layouts, comments, wrapping), and the helpers
// both share.
#pragma once

#include <stdint.h>

#include <vector>

#include "kelmo/handle.h"
#include "ui/internal/canvas.h"

int Wcanvas_set_prop(AHandle h, CANVAS *c, CANVAS_PROP *prop);
int Wcanvas_set_title(AHandle h, CANVAS *c, void *parameter);
// words: new lines, old lines, new columns, old columns.
int Wcanvas_resize_map(CANVAS *c, const int32_t *words);
// words: new cell width, new cell height.
int Wcanvas_set_cell_size(CANVAS *c, const int32_t *words);
// words: lines x 100, columns x 100, no-erase, keep-window.
int Wcanvas_set_size(AHandle h, CANVAS *c, const int32_t *words, bool local);
int Wcanvas_set_layout(AHandle h, CANVAS *c, const int32_t *words);
int Wcanvas_do_layout(AHandle h, CANVAS *c);
int Wcanvas_comment(AHandle h, CANVAS *c, CANVAS_COMMENT *comment, bool set);
int Wcanvas_wrap(void *parameter);
int Wcanvas_unwrap(AHandle h, CANVAS *c);

// The canvas list and USE, for the operations outside canvas.cpp.
void Wcanvas_list_append(AHandle canvas);
void Wcanvas_list_remove(AHandle canvas);
int Wcanvas_use(AHandle canvas, bool local);
// The forwarding rule: the display host on an application host, else the
// character backend.
int Wcanvas_forward(int operation, AHandle h, void *parameter);

// Kept by other parts: the contexts in creation order, the contexts'
// canvas replaced when one is destroyed, the pop-up windows of a canvas.
const std::vector<AHandle> &Wcontext_handles(void);
void Wcontexts_replace_canvas(AHandle canvas, AHandle replacement);
void Wfree_canvas_subwins(AHandle canvas);
