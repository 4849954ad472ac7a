#pragma once
// The JavaScript contexts WebKit has built in this process so far (see js_contexts.cpp).

int vl_probe_js_contexts();
