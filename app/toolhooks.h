#pragma once

class Form1;

// What the viewer does for the tools that run it, chosen by the environment before the window
// is shown:
// - SPAWNMAP_QUIT_ON_FIRST_PAINT: ends the program as soon as its first frame is on the
//   screen, for the benchmark that compares the viewer's start with a plain program's;
// - SPAWNMAP_SCREENSHOT=FILE: for machines without a screen of their own (the demo under
//   Xvfb), saves what the screen shows of the window once it shows what the window painted,
//   however long a loaded machine takes to get there, says where, and ends.
void installToolHooks(Form1 &form);
