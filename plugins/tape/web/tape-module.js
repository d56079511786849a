/* The tape machine faceplate module: <jx-tape>. */
