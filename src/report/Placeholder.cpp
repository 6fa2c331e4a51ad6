// Filled by the report module.
