// Product identity shown by the page.
export const PRODUCT_NAME = "Trevanto";
export const APP_VERSION = "0.4.20-alpha";
