// Placeholder: the texture library.
