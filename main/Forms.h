#pragma once

// The program's seven windows: created once, in a fixed order (the main window first), and
// kept until the end; destroyed in the reverse order, the main window last, whose destructor
// runs the exit save a second time.
void CreateForms();
void DestroyForms();
