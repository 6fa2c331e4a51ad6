// Filled by the window module.
