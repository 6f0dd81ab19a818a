// Placeholder: the effect library.
