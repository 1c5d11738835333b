// The faces of the font catalogue, bundled from their open font packages and served from the
// application's own assets. Inter comes with the application's style sheet. Google Sans has no
// package under an open licence, so text set in it falls back to sans-serif.

import '@fontsource-variable/roboto';
import '@fontsource-variable/open-sans';
import '@fontsource-variable/montserrat';
import './staticFaces.css';
import '@fontsource-variable/roboto-condensed';
import '@fontsource-variable/noto-sans';
import '@fontsource-variable/playfair-display';
import '@fontsource-variable/roboto-slab';
import '@fontsource-variable/merriweather';
import '@fontsource-variable/lora';
import '@fontsource-variable/noto-serif';
import '@fontsource-variable/cormorant-garamond';
import '@fontsource-variable/libre-baskerville';
